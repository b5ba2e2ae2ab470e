"""The built-in files' container key as the real quillmont reads it as it starts: a key that is
not 64 hex digits, or one of the right form that doesn't open the built-in files, is said on
standard error before the window opens, naming where the key came from, in the tool server's
words; the key the build carries says nothing. The program runs with no display, so it stops
once the window can't open.

usage: asset_key_test.py PROGRAM
"""

import os
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1] if len(sys.argv) == 2 else None


def start(home, key):
    sanitizers = {k: v for k, v in os.environ.items()
                  if k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "QM_GPU_CACHE_DIR")}
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_RUNTIME_DIR": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
           "XDG_DATA_HOME": os.path.join(home, "data"), **sanitizers}
    # A leak report of a program stopped by the toolkit says nothing about the key.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    if key is not None:
        env["QM_ASSET_KEY"] = key
    proc = subprocess.Popen([PROGRAM], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env)
    try:
        _, err = proc.communicate(timeout=600)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
    return err.decode(errors="replace")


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
    problems = []
    with tempfile.TemporaryDirectory(prefix="qm-desktop-key-") as root:
        for n, (what, key, said) in enumerate(rows):
            home = os.path.join(root, str(n))
            os.makedirs(home)
            err = start(home, key)
            if said is None:
                if "container key" in err:
                    problems.append(f"{what}: a word about the key: {err[-500:]!r}")
            elif f"quillmont: {said}" not in err:
                problems.append(f"{what}: not said at start: {err[-1000:]!r}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
