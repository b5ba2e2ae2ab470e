"""Code layers from the command line, under a virtual X server: a preset's page drawn into
render_frame's picture and into a WebM export (checked with ffmpeg's own decode), the same
picture from two processes with caches of their own, and a page that fails answering its error
in the export while the rest of the frame draws; an export whose layer's page is drawn beside it
giving the video an export from the layer's kept frames gives; and a program whose web page
module can't be loaded answering why for its code layers while everything else works.

usage: cli_code_layers_test.py PROGRAM
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]
PROBLEMS = []
RECT = 'rect={"x":0.0,"y":0.0,"width":0.25,"height":0.25}'


def check(ok, what):
    if not ok:
        PROBLEMS.append(what)


def environment(home, cache):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": home,
           "XDG_DATA_HOME": os.path.join(home, "data"),
           "QM_MCP_LIBRARY": os.path.join(home, "library"),
           "QM_MCP_OFFLINE": "1", "QUILLMONT_CACHE": cache, "DISPLAY": os.environ.get("DISPLAY", ""),
           "VK_ICD_FILENAMES": os.environ.get("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json")}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "QM_GPU_CACHE_DIR", "XAUTHORITY", "QM_WEB_MODULE"):
        if name in os.environ:
            env[name] = os.environ[name]
    # The web engine's own process-wide caches outlive the program's end.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def cli(home, cache, *args):
    return subprocess.run([PROGRAM, "cli", *args], env=environment(home, cache), capture_output=True, text=True,
                          timeout=300)


def cli_started(home, cache, *args):
    return subprocess.Popen([PROGRAM, "cli", *args], env=environment(home, cache), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def rgb_of(path, width, height, at=None):
    args = ["ffmpeg", "-v", "error"]
    if at is not None:
        args += ["-ss", str(at)]
    args += ["-c:v", "libvpx-vp9"] if path.endswith(".webm") else []
    args += ["-i", path, "-frames:v", "1", "-s", f"{width}x{height}", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"]
    return subprocess.run(args, capture_output=True, check=True).stdout


def mean_diff(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / max(1, len(a))


def frames_and_export():
    with tempfile.TemporaryDirectory(prefix="qm-code-cli-") as home:
        cache = os.path.join(home, "cache")
        check(cli(home, cache, "project_new", "title=Chart").returncode == 0, "project_new")
        add = cli(home, cache, "clip_add_code", "preset=bar-chart", "start=0", "duration=1000000", RECT)
        check(add.returncode == 0, f"clip_add_code: {add.stderr}")
        # The second process runs beside the first, on a copy of the project (a project is edited
        # by one process at a time) and with a cache of its own, so it draws the page again.
        packages = glob.glob(os.path.join(home, "library", "Projects", "*.quillmont"))
        check(len(packages) == 1, f"one project: {packages}")
        twin = os.path.join(home, "library", "Projects", "Twin.quillmont")
        if packages:
            shutil.copytree(packages[0], twin)
        runs = {"first": cli_started(home, cache, "render_frame", "time=0.8", "width=320", "--out",
                                     os.path.join(home, "first")),
                "second": cli_started(home, cache + "-2", "render_frame", "time=0.8", "width=320", "--out",
                                      os.path.join(home, "second"), "--project", twin)}
        pictures = []
        for run, started in runs.items():
            _, said = started.communicate(timeout=300)
            check(started.returncode == 0, f"render_frame ({run}): {said}")
            pictures += glob.glob(os.path.join(home, run, "*.jpg"))
        check(len(pictures) == 2, "two pictures")
        if len(pictures) == 2:
            a, b = rgb_of(pictures[0], 320, 180), rgb_of(pictures[1], 320, 180)
            check(a == b, "two processes give the same picture")
            # The chart sits in the frame's top-left corner; the far corner is the bare backdrop.
            area = lambda f, x0, y0: bytes(f[(y * 320 + x) * 3 + c] for y in range(y0, y0 + 45) for x in range(x0, x0 + 80)
                                           for c in range(3))
            check(mean_diff(area(a, 0, 0), area(a, 240, 135)) > 2, "the chart shows in its corner")
        folders = [d for d in os.listdir(cache) if len(d) == 16] if os.path.isdir(cache) else []
        check(len(folders) == 1 and os.path.exists(os.path.join(cache, folders[0], "done")), f"one finished layer: {folders}")

        # A page that fails answers its error in the export, which draws everything else.
        cli(home, cache, "clip_add_code", "html=<script>window.qmSeek = () => { throw new Error('nope'); };</script>",
            "start=0", "duration=1000000", 'rect={"x":0.5,"y":0.5,"width":0.25,"height":0.25}')
        export = cli(home, cache, "export_video", "format=webm", "width=320")
        check(export.returncode == 0, f"export: {export.stderr}")
        try:
            answer = json.loads(export.stdout[export.stdout.index("{"):])
        except ValueError:
            answer = {}
        check(answer.get("graphics") == ["A graphic didn't render: the page failed at 0.00 s: Error: nope"],
              f"the page's error in the answer: {export.stdout}")
        check(len([d for d in os.listdir(cache) if len(d) == 16]) == 1, "no folder for the failed layer")
        video = os.path.join(home, "library", "Exports", "Chart.webm")
        if os.path.exists(video):
            early, late = rgb_of(video, 320, 180, 0.2), rgb_of(video, 320, 180, 0.8)
            check(mean_diff(early, late) > 1, "the chart moves in the export")
        else:
            check(False, "the WebM was written")


def worst_psnr(a, b):
    """The lowest PSNR (dB) of a frame of one video against the same frame of the other, as
    ffmpeg's psnr filter gives it frame by frame; inf when every frame is equal."""
    run = subprocess.run(["ffmpeg", "-v", "error", "-i", a, "-i", b, "-lavfi", "psnr=stats_file=-", "-f", "null", "-"],
                         capture_output=True, text=True)
    values = [line.split("psnr_avg:")[1].split()[0] for line in run.stdout.splitlines() if "psnr_avg:" in line]
    if not values:
        return None
    return min(float("inf") if v == "inf" else float(v) for v in values)


def frames_of(path):
    run = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "csv=p=0", path], capture_output=True, text=True)
    return run.stdout.strip()


def drawn_beside_and_cached():
    # The first export draws the layer's page beside it and takes its frames as they are
    # captured; the second reads the frames the first kept. The two videos are the same but for
    # the kept frames' coding loss.
    with tempfile.TemporaryDirectory(prefix="qm-code-cli-") as home:
        cache = os.path.join(home, "cache")
        check(cli(home, cache, "project_new", "title=Beside").returncode == 0, "project_new (beside)")
        add = cli(home, cache, "clip_add_code", "preset=bar-chart", "start=0", "duration=1500000",
                  'rect={"x":0.1,"y":0.1,"width":0.6,"height":0.6}')
        check(add.returncode == 0, f"clip_add_code (beside): {add.stderr}")
        videos = {}
        for name in ("cold", "cached"):
            out = os.path.join(home, "library", "Exports", name + ".webm")
            export = cli(home, cache, "export_video", "format=webm", "width=320", "path=" + name)
            check(export.returncode == 0, f"export ({name}): {export.stderr}")
            check('"graphics"' not in export.stdout, f"no warning ({name}): {export.stdout}")
            videos[name] = out
            folders = [d for d in os.listdir(cache) if len(d) == 16] if os.path.isdir(cache) else []
            check(len(folders) == 1 and os.path.exists(os.path.join(cache, folders[0], "done")),
                  f"the layer's frames kept after the {name} export: {os.listdir(cache) if os.path.isdir(cache) else []}")
        if all(os.path.exists(v) for v in videos.values()):
            check(frames_of(videos["cold"]) == frames_of(videos["cached"]) == "45", "45 frames in each")
            db = worst_psnr(videos["cold"], videos["cached"])
            check(db is not None and db >= 45, f"the cold export is the cached one's video: its worst frame {db} dB")
            early, late = rgb_of(videos["cold"], 320, 180, 0.1), rgb_of(videos["cold"], 320, 180, 1.2)
            check(mean_diff(early, late) > 1, "the chart moves in the cold export")

        # A page that fails half way through, while the export already runs: the export is made
        # again without it and answers its error, as though it had failed before the export began,
        # and no part of the first attempt stays.
        cli(home, cache, "clip_add_code", "html=<script>window.qmSeek = (t) => { if (t >= 0.5) throw new Error('late'); };</script>",
            "start=0", "duration=1500000", 'rect={"x":0.5,"y":0.5,"width":0.25,"height":0.25}')
        export = cli(home, cache, "export_video", "format=webm", "width=320", "path=late")
        check(export.returncode == 0, f"export (late failure): {export.stderr}")
        try:
            answer = json.loads(export.stdout[export.stdout.index("{"):])
        except ValueError:
            answer = {}
        said = answer.get("graphics", [])
        check(len(said) == 1 and said[0].startswith("A graphic didn't render: the page failed at 0.5")
              and said[0].endswith("Error: late"), f"the late error in the answer: {export.stdout}")
        exports = os.path.join(home, "library", "Exports")
        check(sorted(os.listdir(exports)) == ["cached.webm", "cold.webm", "late.webm"], f"no partial file: {os.listdir(exports)}")
        check(frames_of(os.path.join(exports, "late.webm")) == "45", "the export made again holds every frame")
        if videos:
            db = worst_psnr(videos["cached"], os.path.join(exports, "late.webm"))
            check(db is not None and db >= 45, f"the failed layer is left out, the chart kept: its worst frame {db} dB")


def without_the_page_module():
    missing = "/nonexistent/libqm_web_pages.so"
    os.environ["QM_WEB_MODULE"] = missing
    try:
        with tempfile.TemporaryDirectory(prefix="qm-code-cli-") as home:
            cache = os.path.join(home, "cache")
            check(cli(home, cache, "project_new", "title=No pages").returncode == 0, "project_new without the module")
            add = cli(home, cache, "clip_add_code", "preset=bar-chart", "start=0", "duration=1000000", RECT)
            check(add.returncode == 0, f"clip_add_code without the module: {add.stderr}")
            cli(home, cache, "clip_add_text", "text=Still here", "start=0", 'rect={"x":0.5,"y":0.5,"width":0.4,"height":0.2}')
            out = os.path.join(home, "frame")
            drawn = cli(home, cache, "render_frame", "time=0.5", "width=320", "--out", out)
            why = ("A graphic didn't render: code layers can't be drawn: the web page module didn't load ("
                   f"{missing}: no such file)")
            check(drawn.returncode == 0 and why in drawn.stderr, f"render_frame names why: {drawn.stderr}")
            pictures = glob.glob(os.path.join(out, "*.jpg"))
            check(len(pictures) == 1, "the rest of the frame is drawn")
            if pictures:
                frame = rgb_of(pictures[0], 320, 180)
                text = bytes(frame[(y * 320 + x) * 3 + c] for y in range(90, 126) for x in range(160, 288) for c in range(3))
                check(max(text) > 128, "the title shows")
            got = cli(home, cache, "project_get", "brief=true")
            check(got.returncode == 0 and "Still here" in got.stdout, f"project_get: {got.stdout} {got.stderr}")
    finally:
        del os.environ["QM_WEB_MODULE"]


frames_and_export()
drawn_beside_and_cached()
without_the_page_module()
for problem in PROBLEMS:
    print("FAIL:", problem)
sys.exit(1 if PROBLEMS else 0)
