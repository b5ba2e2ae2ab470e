"""The real quillmont-mcp over pipes: line framing, answers, standard output kept for the
protocol, and a reader that goes away.

usage: server_binary_test.py PROGRAM
"""

import json
import os
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1] if len(sys.argv) == 2 else None
PROBLEMS = []
HOME = tempfile.TemporaryDirectory(prefix="qm-mcp-stdio-")


def check(ok, what):
    if not ok:
        PROBLEMS.append(what)


def start(*args, extra=None):
    home = HOME.name
    # The run's sanitizer options go with it: the server draws a few small frames on the
    # software GPU as it starts, and the driver's one-time allocations are on the run's list.
    sanitizers = {k: v for k, v in os.environ.items()
                  if k in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")}
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_RUNTIME_DIR": home, "QM_MCP_LIBRARY": os.path.join(home, "library"),
           "QM_MCP_OFFLINE": "", **sanitizers, **(extra or {})}
    return subprocess.Popen([PROGRAM, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)


def framing():
    sent = (b'\n  \t\n'
            b'{"jsonrpc":"2.0","id":1,"method":"ping"}\r\n'
            b'{"jsonrpc":"2.0","id":1.0,"method":"ping"}\n'
            b'{"jsonrpc":"2.0","id":"1","method":"ping"}\n'
            b'{"jsonrpc":"2.0","method":"notifications/initialized"}\n'
            b'[{"jsonrpc":"2.0","id":2,"method":"ping"}]\n'
            b'{"jsonrpc":"2.0","id":3,\n'
            b'{"jsonrpc":"2.0","id":4,"method":"resources/list"}\n'
            b'{"jsonrpc":"2.0","id":"\xff","method":"ping"}\n'
            b'{"jsonrpc":"2.0","id":5,"method":"initialize","params":{"protocolVersion":"2099-01-01"}}\n'
            b'{"jsonrpc":"2.0","id":6,"method":"tools/list"}')
    proc = start()
    out, err = proc.communicate(sent, timeout=30)
    check(proc.returncode == 0, f"framing: exit status {proc.returncode}, stderr {err!r}")
    lines = out.split(b"\n")
    check(lines[-1] == b"", f"framing: output does not end with a line feed: {out[-40:]!r}")
    answers = [json.loads(line.decode("utf-8")) for line in lines[:-1]]
    ids = [a.get("id") for a in answers]
    # The batch is refused (2025-06-18 has none); the cut line's id is read from what there is.
    check(ids == [1, 1.0, "1", None, 3, 4, "\ufffd", 5, 6], f"framing: ids {ids}")
    check(lines[1].startswith(b'{"id":1.0,'), f"framing: id 1.0 came back as {lines[1][:12]!r}")
    check(answers[3].get("error", {}).get("code") == -32600, f"framing: {answers[3]}")
    check(answers[4].get("error") == {"code": -32700, "message": "parse error"},
          f"framing: {answers[4]}")
    check(answers[5].get("error") == {"code": -32601, "message": "unknown method resources/list"},
          f"framing: {answers[5]}")
    init = answers[7].get("result", {})
    check(init.get("protocolVersion") == "2025-06-18", f"framing: initialize answered {init}")
    tools = answers[8].get("result", {}).get("tools")
    check(isinstance(tools, list) and tools and all(isinstance(t.get("name"), str) for t in tools),
          f"framing: tools/list answered {str(answers[8])[:200]}")


def mode_instructions():
    proc = start("--tools", "all")
    out, _ = proc.communicate(b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}\n',
                              timeout=30)
    text = json.loads(out)["result"]["instructions"]
    check("Every tool is listed." in text, f"--tools all: instructions {text[:80]!r}...")


def link_of(path):
    """Where a descriptor points, or None for one closed since the folder was listed (the
    server's start-up work opens and closes files of its own while it answers)."""
    try:
        return os.readlink(path)
    except FileNotFoundError:
        return None


def stdout_is_the_protocols_alone():
    proc = start()
    fds = f"/proc/{proc.pid}/fd"
    # Wait for the server to be up: its first answer proves the descriptors are set.
    proc.stdin.write(b'{"jsonrpc":"2.0","id":1,"method":"ping"}\n')
    proc.stdin.flush()
    first = proc.stdout.readline()
    check(first == b'{"id":1,"jsonrpc":"2.0","result":{}}\n', f"stdout: first answer {first!r}")
    fd1 = os.readlink(f"{fds}/1")
    fd2 = os.readlink(f"{fds}/2")
    ours = f"pipe:[{os.fstat(proc.stdout.fileno()).st_ino}]"
    check(fd1 == fd2, f"stdout: descriptor 1 is {fd1}, not standard error {fd2}")
    holders = [fd for fd in os.listdir(fds) if link_of(f"{fds}/{fd}") == ours]
    check(len(holders) == 1 and int(holders[0]) > 2,
          f"stdout: the protocol pipe is held by descriptors {holders}")
    proc.stdin.close()
    check(proc.wait(timeout=30) == 0, f"stdout: exit status {proc.returncode}")
    proc.stdout.close()
    proc.stderr.close()


def reader_gone():
    proc = start()
    proc.stdout.close()  # the agent stops reading
    _, err = proc.communicate(b'{"jsonrpc":"2.0","id":1,"method":"ping"}\n', timeout=30)
    check(proc.returncode == 0, f"reader gone: exit status {proc.returncode} (SIGPIPE is -13)")
    check(b"quillmont-mcp: writing standard output: Broken pipe" in err,
          f"reader gone: stderr {err!r}")


def help_and_version():
    # Both answer at once with standard input left open: neither may wait on it.
    for flag in ("--help", "-h"):
        proc = start(flag)
        try:
            out, err = proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            check(False, f"{flag}: still running after 10 s (waiting on standard input?)")
            continue
        text = out.decode("utf-8")
        check(proc.returncode == 0, f"{flag}: exit status {proc.returncode}, stderr {err!r}")
        for part in ("Usage:", "--tools all|lite|code", "cli COMMAND", "QM_MCP_LIBRARY",
                     "QM_MCP_OFFLINE"):
            check(part in text, f"{flag}: usage lacks {part!r}")
    proc = start("--version")
    out, _ = proc.communicate(timeout=10)
    version = out.decode("utf-8").strip()
    check(proc.returncode == 0 and version.startswith("quillmont "), f"--version: {version!r}")
    proc = start()
    out, _ = proc.communicate(b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}\n',
                              timeout=30)
    info = json.loads(out.decode("utf-8").splitlines()[0]).get("result", {}).get("serverInfo")
    check(info == {"name": "quillmont", "version": version.split(" ")[-1]},
          f"the handshake's version {info} is not --version's {version!r}")


def no_stickers_written():
    # A start writes no sticker pictures anywhere: a sticker's picture is written when one is
    # added, into the cache.
    proc = start()
    proc.communicate(b"", timeout=30)
    written = []
    for root, _, files in os.walk(HOME.name):
        written += [os.path.join(root, f) for f in files if f.endswith(".png")]
    check(not written, f"stickers: a start wrote {written[:5]}")


def empty_sessions_end_cleanly():
    # A session that sends nothing, or only the greeting, ends with status 0: in the sanitized
    # build a thread still running at exit shows as a leak of its thread-local blocks and the
    # program's status becomes 1.
    for name, sent in (("nothing", b""),
                       ("the greeting", b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}\n'
                                        b'{"jsonrpc":"2.0","method":"notifications/initialized"}\n')):
        proc = start()
        _, err = proc.communicate(sent, timeout=60)
        check(proc.returncode == 0 and b"LeakSanitizer" not in err,
              f"a session of {name}: exit status {proc.returncode}, stderr {err[-600:]!r}")


def missing_emoji_pack():
    # Without the emoji pictures an emoji can't draw: the call says so and adds nothing.
    empty = os.path.join(HOME.name, "no-emoji")
    os.makedirs(empty, exist_ok=True)
    proc = start("--tools", "all", extra={"QM_EMOJI_DIR": empty})
    calls = [
        {"jsonrpc": "2.0", "id": 1, "method": "tools/call",
         "params": {"name": "project_new", "arguments": {"title": "Emoji"}}},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
         "params": {"name": "clip_add_emoji",
                    "arguments": {"emoji": "rocket", "look": "color", "start": 0}}},
        {"jsonrpc": "2.0", "id": 3, "method": "tools/call",
         "params": {"name": "project_get", "arguments": {}}},
    ]
    sent = "".join(json.dumps(c) + "\n" for c in calls).encode("utf-8")
    out, err = proc.communicate(sent, timeout=60)
    answers = {a.get("id"): a for a in (json.loads(l) for l in out.decode("utf-8").splitlines())}
    result = answers.get(2, {}).get("result", {})
    words = (result.get("content") or [{}])[0].get("text", "")
    check(result.get("isError") is True and "aren't installed" in words,
          f"emoji without its pack: {result!r} {err[-400:]!r}")
    read = (answers.get(3, {}).get("result", {}).get("content") or [{}])[0].get("text", "")
    check('"image"' not in read and "qm:emoji" not in read,
          f"emoji without its pack: a clip stayed: {read[:300]!r}")


def main():
    if PROGRAM is None:
        print(__doc__, file=sys.stderr)
        return 2
    for case in (framing, mode_instructions, stdout_is_the_protocols_alone, reader_gone,
                 help_and_version, no_stickers_written, empty_sessions_end_cleanly, missing_emoji_pack):
        case()
    for problem in PROBLEMS:
        print(problem, file=sys.stderr)
    return 1 if PROBLEMS else 0


if __name__ == "__main__":
    sys.exit(main())
