"""The real quillmont-mcp over pipes while its address space runs out. First a short session
whose middle runs under an address-space limit set from outside just above what the server has
mapped: every call is answered, a call that finds no room says it ran out of memory, reads still
work, and once the limit is lifted the same calls draw and export again. Then whole sessions
started under `ulimit -v` of 700 MB, 1 GB and 2 GB: every call is answered, and a call that fails says it
ran out of memory, in those words (never ffmpeg's "Cannot allocate memory", nor a GPU failure said
before it).

usage: server_memory_limit_test.py PROGRAM
"""

import json
import os
import resource
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1] if len(sys.argv) == 2 else None
PROBLEMS = []
# Room left under the limit: less than one thread's stack (8 MB), so no thread can start and no
# frame-sized block can be mapped, while what the server already mapped keeps serving.
ROOM = 2 << 20


def check(ok, what):
    if not ok:
        PROBLEMS.append(what)


class Server:
    def __init__(self, home, limit=None):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "XDG_RUNTIME_DIR": home, "QM_MCP_LIBRARY": os.path.join(home, "library"),
               "QM_MCP_OFFLINE": ""}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "QM_GPU_CACHE_DIR",
                     "VK_ICD_FILENAMES"):
            if name in os.environ:
                env[name] = os.environ[name]
        self.proc = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(home, "stderr.txt"), "wb"),
                                     env=env, text=True,
                                     preexec_fn=limit and (lambda: resource.setrlimit(
                                         resource.RLIMIT_AS, (limit, limit))))
        self.next_id = 0

    def send(self, method, params, notify=False):
        message = {"jsonrpc": "2.0", "method": method, "params": params}
        if not notify:
            self.next_id += 1
            message["id"] = self.next_id
        self.proc.stdin.write(json.dumps(message) + "\n")
        self.proc.stdin.flush()
        if notify:
            return None
        while True:
            line = self.proc.stdout.readline()
            if not line:
                return None
            answer = json.loads(line)
            if answer.get("id") == self.next_id:
                return answer

    # The call's text and whether it is an error; None when the server gave no answer.
    def call(self, name, arguments):
        answer = self.send("tools/call", {"name": name, "arguments": arguments})
        if answer is None or "result" not in answer:
            return None
        result = answer["result"]
        text = " ".join(c.get("text", "") for c in result.get("content", []))
        return text, bool(result.get("isError"))

    # Limits the server's address space to what it has mapped now and `room` more.
    def limit(self, room):
        with open(f"/proc/{self.proc.pid}/statm") as statm:
            mapped = int(statm.read().split()[0]) * resource.getpagesize()
        _, hard = resource.prlimit(self.proc.pid, resource.RLIMIT_AS)
        resource.prlimit(self.proc.pid, resource.RLIMIT_AS, (mapped + room, hard))

    def unlimit(self):
        _, hard = resource.prlimit(self.proc.pid, resource.RLIMIT_AS)
        resource.prlimit(self.proc.pid, resource.RLIMIT_AS, (hard, hard))


def session(home):
    server = Server(home)
    server.send("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                               "clientInfo": {"name": "memory-limit-test", "version": "1"}})
    server.send("notifications/initialized", {}, notify=True)
    made = [server.call("project_new", {"title": "Short of memory"}),
            server.call("clip_add_text", {"text": "Hello", "start": 0}),
            server.call("render_frame", {"time": 0.5, "width": 320})]
    check(all(m is not None and not m[1] for m in made), f"before the limit: {made}")

    server.limit(ROOM)
    starved = {
        # A new renderer with a frame of 3840 x 2160 pixels: no room for its pictures.
        "render_frame": server.call("render_frame", {"time": 0.5, "width": 3840}),
        # Every export starts threads: none can.
        "export_video": server.call("export_video", {"format": "webm", "width": 320}),
    }
    read = server.call("project_get", {"brief": True})
    server.unlimit()

    for name, answer in starved.items():
        check(answer is not None, f"{name} under the limit: no answer")
        if answer is None:
            continue
        text, error = answer
        check(error and text.startswith(f"{name} ran out of memory") or
              error and "out of memory" in text,
              f"{name} under the limit: not named as running out of memory: {text[:300]!r}")
    check(read is not None and not read[1], f"project_get under the limit: {read}")

    after = {"render_frame": server.call("render_frame", {"time": 0.5, "width": 320}),
             "export_video": server.call("export_video", {"format": "webm", "width": 320})}
    for name, answer in after.items():
        check(answer is not None and not answer[1],
              f"{name} once the limit is lifted: {answer and answer[0][:300]!r}")

    server.proc.stdin.close()
    status = server.proc.wait(timeout=300)
    check(status == 0, f"exit status {status}: {open(os.path.join(home, 'stderr.txt')).read()[-2000:]}")


def limited_session(home, limit):
    server = Server(home, limit)
    server.send("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                               "clientInfo": {"name": "memory-limit-test", "version": "1"}})
    server.send("notifications/initialized", {}, notify=True)
    calls = [("project_new", {"title": "Limited"}), ("clip_add_text", {"text": "Hi", "start": 0})]
    calls += [("render_frame", {"time": 0.5, "width": w}) for w in (640, 1920, 3840, 640)]
    calls += [("export_video", {"format": "webm", "width": 320}),
              ("render_frame", {"time": 0.2, "width": 320}), ("project_get", {"brief": True})]
    where = f"under ulimit -v {limit >> 20} MB"
    for name, arguments in calls:
        answer = server.call(name, arguments)
        check(answer is not None, f"{where}: {name} {arguments} got no answer")
        if answer is None:
            break
        text, error = answer
        check(not error or "out of memory" in text,
              f"{where}: {name} {arguments} failed without naming memory: {text[:300]!r}")
        # The shortage is the news: never ffmpeg's words, and never a GPU failure said before it
        # (the GPU may be named after it, as what couldn't start for want of memory).
        blames_gpu = "GPU" in text and text.find("GPU") < text.find("out of memory")
        check(not error or ("Cannot allocate" not in text and not blames_gpu),
              f"{where}: {name} {arguments} blamed ffmpeg or the GPU: {text[:300]!r}")
    check(answer is not None and not answer[1], f"{where}: the last read failed: {answer}")
    server.proc.stdin.close()
    server.proc.wait(timeout=300)


def main():
    if PROGRAM is None:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="qm-mcp-memory-") as home:
        session(home)
    # At 700 MB the GPU driver's threads find no room beside the libraries and one thread's
    # share of the heap each (on a machine with many cores; a smaller one may draw there).
    for limit in (700 << 20, 1 << 30, 2 << 30):
        with tempfile.TemporaryDirectory(prefix="qm-mcp-memory-") as home:
            limited_session(home, limit)
    for problem in PROBLEMS:
        print(problem, file=sys.stderr)
    return 1 if PROBLEMS else 0


if __name__ == "__main__":
    sys.exit(main())
