"""Memory of one frame of a large project: the real quillmont-mcp over pipes opens a package of
CLIPS text clips (default 1,000,000; 20 lanes of one-second titles one after another, so any
moment shows 20 of them), then draws one 320 px frame in the middle with `render_frame`. Printed:
the server's resident size before the open, after it, and its peak (VmHWM) while the frame is
drawn,
with the processor and wall time of the open and of the frame. A frame costs what it draws: the
peak stays within twice what the open project holds.

usage: frame_memory.py PROGRAM [CLIPS]
Runs on whatever GPU driver VK_ICD_FILENAMES names (lavapipe on a machine without one).
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import uuid

PROGRAM = sys.argv[1]
CLIPS = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
LANES = 20


def status(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                out[key] = int(value.split()[0]) * 1024
    return out


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def write_package(folder):
    os.makedirs(folder)
    per_lane = (CLIPS + LANES - 1) // LANES
    # A whole project of the program's own writing, its clips, media and timeline marks taken
    # out: the clips are written one by one after it.
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "libs", "qm-core", "tests",
                           "fixtures", "project_rich.json")) as f:
        base = json.load(f)
    base["id"] = str(uuid.uuid4())
    base["metadata"] = {"title": "Big"}
    base["media"], base["effects"], base["folders"] = [], [], []
    timeline = base["timeline"]
    for key in ("lanes", "markers", "zooms", "stack", "shorts"):
        timeline[key] = []
    timeline["play_area"] = timeline["beat"] = None
    timeline["clips"] = ["CLIPS"]
    head, tail = json.dumps(base).split('"CLIPS"')
    with open(os.path.join(folder, "project.json"), "w") as out:
        out.write(head)
        for n in range(CLIPS):
            lane, k = n % LANES, n // LANES
            clip = {"id": str(uuid.UUID(int=n + 1)), "kind": "title", "track": "titles",
                    "lane_index": lane, "media_id": None, "start": k * 1_000_000,
                    "duration": 1_000_000, "source_in": 0, "speed": 1.0, "volume": 1.0,
                    "muted": False,
                    "transform": {"x": 0.05 * lane, "y": 0.45, "width": 0.05, "height": 0.1,
                                  "rotation": 0.0, "opacity": 1.0, "flip_h": False,
                                  "flip_v": False, "rotate_x": 0.0, "rotate_y": 0.0},
                    "content": {"type": "text", "text": f"T{n}", "size": 24.0, "weight": 400,
                                "color": "#FFFFFF", "align": "center"}}
            out.write(("," if n else "") + json.dumps(clip, separators=(",", ":")))
        out.write(tail)
    return per_lane


class Server:
    def __init__(self, home):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "XDG_RUNTIME_DIR": home, "QM_MCP_LIBRARY": os.path.join(home, "library"),
               "QM_MCP_OFFLINE": ""}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "QM_GPU_CACHE_DIR",
                     "VK_ICD_FILENAMES"):
            if name in os.environ:
                env[name] = os.environ[name]
        self.proc = subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(home, "stderr.txt"), "wb"),
                                     env=env, text=True)
        self.next_id = 0

    def send(self, method, params, notify=False):
        message = {"jsonrpc": "2.0", "method": method, "params": params}
        if not notify:
            self.next_id += 1
            message["id"] = self.next_id
        self.proc.stdin.write(json.dumps(message) + "\n")
        self.proc.stdin.flush()
        while not notify:
            answer = json.loads(self.proc.stdout.readline())
            if answer.get("id") == self.next_id:
                return answer

    def call(self, name, arguments):
        result = self.send("tools/call", {"name": name, "arguments": arguments})["result"]
        text = " ".join(c.get("text", "")[:200] for c in result.get("content", []))
        return text, bool(result.get("isError"))


def main():
    home = tempfile.mkdtemp(prefix="qm-frame-memory-")
    package = os.path.join(home, "library", "Projects", "Big.quillmont")
    per_lane = write_package(package)
    server = Server(home)
    server.send("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                               "clientInfo": {"name": "frame-memory", "version": "1"}})
    server.send("notifications/initialized", {}, notify=True)
    pid = server.proc.pid
    bare = status(pid)["VmRSS"]

    wall, cpu = time.monotonic(), cpu_seconds(pid)
    text, failed = server.call("project_open", {"path": package})
    assert not failed, text
    open_wall, open_cpu = time.monotonic() - wall, cpu_seconds(pid) - cpu
    opened = status(pid)
    # The peak from here on is the frame's alone (Linux resets VmHWM on "5").
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")

    wall, cpu = time.monotonic(), cpu_seconds(pid)
    text, failed = server.call("render_frame", {"time": per_lane / 2 + 0.5, "width": 320})
    assert not failed, text
    frame_wall, frame_cpu = time.monotonic() - wall, cpu_seconds(pid) - cpu
    after = status(pid)

    mb = 1 << 20
    held = opened["VmRSS"] - bare
    print(f"clips {CLIPS}: resident before open {bare / mb:.0f} MB, after open "
          f"{opened['VmRSS'] / mb:.0f} MB (the project {held / mb:.0f} MB; open {open_wall:.1f} s "
          f"wall, {open_cpu:.1f} s processor)")
    peak, resident = after["VmHWM"], opened["VmRSS"]
    print(f"frame: peak {peak / mb:.0f} MB (peak of the open {opened['VmHWM'] / mb:.0f} MB), "
          f"{peak / resident:.2f} x the open server's resident size, "
          f"{(peak - resident) / mb:.0f} MB above it ({frame_wall:.1f} s wall, "
          f"{frame_cpu:.1f} s processor): {text[:80]}")
    server.proc.stdin.close()
    server.proc.wait()


main()
