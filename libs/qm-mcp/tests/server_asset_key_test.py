"""The built-in files' container key as the real quillmont-mcp reads it: a key that is not 64 hex
digits, or one of the right form that doesn't open the built-in files, is said on standard error
as the server starts and in the answer of a call that would add a built-in sound, naming where
the key came from; the key the build carries opens them and the same call adds the sound.

usage: server_asset_key_test.py PROGRAM
"""

import json
import os
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1] if len(sys.argv) == 2 else None
PROBLEMS = []


def check(ok, what):
    if not ok:
        PROBLEMS.append(what)


def session(home, key):
    sanitizers = {k: v for k, v in os.environ.items()
                  if k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "QM_GPU_CACHE_DIR")}
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_RUNTIME_DIR": home, "QM_MCP_LIBRARY": os.path.join(home, "library"),
           "QM_MCP_OFFLINE": "", **sanitizers}
    if key is not None:
        env["QM_ASSET_KEY"] = key
    calls = [("project_new", {"title": "Key"}), ("sfx_generate", {"preset": "fx-swipe"})]
    lines = [{"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
              "params": {"name": name, "arguments": args}} for i, (name, args) in enumerate(calls)]
    sent = "".join(json.dumps(line) + "\n" for line in lines).encode()
    proc = subprocess.run([PROGRAM], input=sent, capture_output=True, env=env, timeout=600,
                          check=False)
    answers = {}
    for line in proc.stdout.decode().splitlines():
        answer = json.loads(line)
        result = answer.get("result", {})
        text = " ".join(c.get("text", "") for c in result.get("content", []))
        answers[answer.get("id")] = (text, bool(result.get("isError")))
    return proc.returncode, proc.stderr.decode(), answers


def main():
    if PROGRAM is None:
        print(__doc__, file=sys.stderr)
        return 2
    nothing_opens = "so no built-in sound or backdrop opens"
    rows = [
        ("a key that isn't 64 hex digits", "not-a-key",
         "QM_ASSET_KEY is not a container key (64 hex digits), " + nothing_opens),
        ("a key of the right form that opens nothing", "00" * 32,
         "the container key in QM_ASSET_KEY doesn't open the built-in files ("),
        ("the build's own key", None, None),
    ]
    with tempfile.TemporaryDirectory(prefix="qm-asset-key-") as root:
        for n, (what, key, said) in enumerate(rows):
            home = os.path.join(root, str(n))
            os.makedirs(home)
            status, err, answers = session(home, key)
            check(status == 0, f"{what}: exit status {status}: {err[-1000:]}")
            made = answers.get(1)
            check(made is not None and not made[1], f"{what}: project_new: {made}")
            added = answers.get(2)
            if added is None:
                check(False, f"{what}: sfx_generate got no answer")
                continue
            text, error = added
            if said is None:
                check(not error, f"{what}: sfx_generate failed: {text[:300]!r}")
                check("container key" not in err, f"{what}: a word about the key: {err[-500:]!r}")
                continue
            check(f"quillmont-mcp: {said}" in err,
                  f"{what}: not said at start: {err[-1000:]!r}")
            check(error and text.startswith("Nothing was added: " + said),
                  f"{what}: sfx_generate answered {text[:400]!r}")
    for problem in PROBLEMS:
        print(problem)
    if not PROBLEMS:
        print(f"{len(rows)} keys: each bad one said at start and on the call")
    return 1 if PROBLEMS else 0


if __name__ == "__main__":
    sys.exit(main())
