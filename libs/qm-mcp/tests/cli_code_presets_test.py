"""Every built-in code preset through the tool server, under a virtual X server: each preset's
layer, with its own values and length, drawn by render_frame a fifth, a half and four fifths
into it (each differs from the frame without it, and the picture moves) and in one
WebM export of them all (checked with ffmpeg's own decode at the same moments).

The presets are shared among several runs so that they draw side by side: SHARE "2/4" takes
the catalogue's third of every four presets. The layers are drawn over a mid grey canvas.

usage: cli_code_presets_test.py PROGRAM SHARE
"""

import base64
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

PROGRAM = sys.argv[1]
PART, PARTS = (int(x) for x in sys.argv[2].split("/"))
PROBLEMS = []
# The layers sit in the canvas's top-left quarter (so their pages are drawn at 480 x 270) and
# are compared in that corner of 640 x 360 frames.
W, H = 640, 360
CORNER = (160, 90)
RECT = {"x": 0.0, "y": 0.0, "width": 0.25, "height": 0.25}
MOMENTS = (0.2, 0.5, 0.8)       # shares of each layer's length


def check(ok, what):
    if not ok:
        PROBLEMS.append(what)


class Server:
    """One quillmont-mcp over pipes: one GPU renderer and one page capture for the whole run."""

    def __init__(self, home):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": home,
               "XDG_DATA_HOME": os.path.join(home, "data"), "QM_MCP_LIBRARY": os.path.join(home, "library"),
               "QM_MCP_OFFLINE": "1", "QUILLMONT_CACHE": os.path.join(home, "cache"),
               "DISPLAY": os.environ.get("DISPLAY", ""),
               "VK_ICD_FILENAMES": os.environ.get("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json")}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "QM_GPU_CACHE_DIR", "XAUTHORITY"):
            if name in os.environ:
                env[name] = os.environ[name]
        # The web engine's own process-wide caches outlive the program's end.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        self.proc = subprocess.Popen([PROGRAM, "--tools", "all"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env)
        self.next = 0
        self.ask("initialize", {})

    def ask(self, method, params):
        self.next += 1
        line = json.dumps({"jsonrpc": "2.0", "id": self.next, "method": method, "params": params})
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()
        while True:
            answer = json.loads(self.proc.stdout.readline())
            if answer.get("id") == self.next:
                return answer

    def call(self, tool, **args):
        """The tool's answer: (its content list, whether it is an error)."""
        result = self.ask("tools/call", {"name": tool, "arguments": args}).get("result", {})
        return result.get("content", []), bool(result.get("isError"))

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=60)


def text_of(content):
    return "".join(c.get("text", "") for c in content if c.get("type") == "text")


def decoded(data, at=None, webm=False):
    """RGB bytes of the top-left corner where the layers sit, of a picture (or of a WebM's frame
    at `at` seconds) scaled to W x H, by ffmpeg. A WebM export keeps its see-through parts
    (the canvas colour isn't drawn into it): its frame is laid over the canvas's mid grey."""
    args = ["ffmpeg", "-v", "error"]
    if at is not None:
        args += ["-ss", f"{at:.3f}"]
    args += ["-c:v", "libvpx-vp9"] if webm else []
    args += ["-i", "-" if isinstance(data, bytes) else data, "-frames:v", "1",
             "-vf", f"scale={W}:{H},crop={CORNER[0]}:{CORNER[1]}:0:0", "-pix_fmt", "rgba", "-f", "rawvideo", "-"]
    run = subprocess.run(args, input=data if isinstance(data, bytes) else None, capture_output=True)
    if run.returncode != 0:
        return b""
    px = run.stdout
    return bytes(round((px[i + c] * px[i + 3] + 128 * (255 - px[i + 3])) / 255)
                 for i in range(0, len(px), 4) for c in range(3))


def changed(a, b):
    """How many pixels differ by more than the pictures' coding noise in some channel."""
    if not a or len(a) != len(b):
        return 0
    return sum(1 for i in range(0, len(a), 3) if max(abs(a[i + c] - b[i + c]) for c in range(3)) > 24)


# A layer shows where at least this many pixels of its corner differ from the frame without it (a
# pointer a few pixels tall is enough); it moves where as many differ between two moments.
SHOWN = 12


def moves(shots):
    return any(changed(a, b) >= SHOWN for i, a in enumerate(shots) for b in shots[i + 1:])


def picture(server, at):
    """render_frame's picture at `at` seconds (empty when there is none) and its text."""
    content, failed = server.call("render_frame", time=at, width=W)
    pictures = [c for c in content if c.get("type") == "image"]
    if failed or not pictures:
        return b"", text_of(content)
    return base64.b64decode(pictures[0]["data"]), text_of(content)


def frame(server, at):
    data, said = picture(server, at)
    return (decoded(data) if data else b""), said


def presets_of_my_share(server):
    """(id, seconds) of this run's presets."""
    content, failed = server.call("code_presets")
    check(not failed, f"code_presets: {text_of(content)[:200]}")
    texts = [c.get("text", "") for c in content if c.get("type") == "text"]
    listed = json.loads(texts[0]).get("presets", []) if texts else []
    check(len(listed) > 0, "the catalogue lists its presets")
    return [(p["id"], p["seconds"]) for p in listed][PART::PARTS]


def run():
    with tempfile.TemporaryDirectory(prefix="qm-code-presets-") as home:
        server = Server(home)
        content, failed = server.call("project_new", title="Presets")
        check(not failed, f"project_new: {text_of(content)[:200]}")
        # A mid grey canvas, so that dark drawings (ink, dark panels) show as well as light ones.
        content, failed = server.call("project_set_background", color="#808080")
        check(not failed, f"project_set_background: {text_of(content)[:200]}")
        mine = presets_of_my_share(server)
        plain, _ = frame(server, 0.5)
        check(len(plain) == CORNER[0] * CORNER[1] * 3, "the project without layers draws")
        spans, start = {}, 0.0
        for preset, seconds in mine:
            spans[preset] = (start, seconds)
            content, failed = server.call("clip_add_code", preset=preset, start=int(start * 1e6), rect=RECT)
            check(not failed, f"{preset}: clip_add_code: {text_of(content)[:300]}")
            start += seconds
        # The pictures are asked for in turn and decoded side by side.
        asked = {(preset, m): picture(server, start + m * seconds)
                 for preset, (start, seconds) in spans.items() for m in MOMENTS}
        with ThreadPoolExecutor(max_workers=4) as pool:
            shots_of = dict(zip(asked, pool.map(lambda a: (decoded(a[0]) if a[0] else b"", a[1]), asked.values())))
        for preset, (start, seconds) in spans.items():
            shots = []
            for m in MOMENTS:
                shot, said = shots_of[(preset, m)]
                check(len(shot) == CORNER[0] * CORNER[1] * 3, f"{preset}: render_frame at {m} s: {said[:300]}")
                check(changed(shot, plain) >= SHOWN,
                      f"{preset}: nothing drawn {m * seconds:.2f} s into it ({changed(shot, plain)} pixels)")
                shots.append(shot)
            check(moves(shots), f"{preset}: the same picture at all three moments")
        # The design review would hold back a video of lone sample layers on black. Ten frames a
        # second are enough to see each layer at its three moments.
        content, failed = server.call("export_video", format="webm", width=W, fps=10, accept_review=True,
                                      allow_samples=True)
        said = text_of(content)
        check(not failed, f"export: {said[:300]}")
        check("didn't render" not in said, f"a page failed in the export: {said[:300]}")
        videos = [os.path.join(root, f) for root, _, files in os.walk(os.path.join(home, "library"))
                  for f in files if f.endswith(".webm")]
        check(len(videos) == 1, f"one WebM written: {videos}")
        if videos:
            with ThreadPoolExecutor(max_workers=4) as pool:
                moments = [(preset, start + m * seconds) for preset, (start, seconds) in spans.items() for m in MOMENTS]
                exported = list(pool.map(lambda at: decoded(videos[0], at[1], True), moments))
            for i, (preset, (start, seconds)) in enumerate(spans.items()):
                shots = exported[i * len(MOMENTS):(i + 1) * len(MOMENTS)]
                for m, shot in zip(MOMENTS, shots):
                    check(changed(shot, plain) >= SHOWN,
                          f"{preset}: nothing drawn {m * seconds:.2f} s into it in the export")
                check(moves(shots), f"{preset}: the export shows it still "
                      f"({[changed(shot, plain) for shot in shots]} pixels from the frame without it)")
        server.close()


run()
for problem in PROBLEMS:
    print("FAIL:", problem)
sys.exit(1 if PROBLEMS else 0)
