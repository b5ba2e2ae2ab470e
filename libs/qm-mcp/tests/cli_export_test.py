"""The command line's frames and exports, and the README's quick-start script, in a private
home with the library in a temporary folder ($QM_MCP_LIBRARY): pictures and videos are checked
with ffprobe.

usage: cli_export_test.py PROGRAM FIRST_PROJECT_SCRIPT BUILD_DIR
"""

import glob
import json
import os
import subprocess
import sys
import tempfile

PROGRAM, SCRIPT, BUILD_DIR = sys.argv[1:4]
PROBLEMS = []


def check(ok, what):
    if not ok:
        PROBLEMS.append(what)


def environment(home):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_RUNTIME_DIR": home, "XDG_DATA_HOME": os.path.join(home, "data"),
           "QM_MCP_LIBRARY": os.path.join(home, "library"), "QM_MCP_OFFLINE": "1",
           "VK_ICD_FILENAMES": os.environ.get(
               "VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json")}
    # A sanitized build's runtime options reach the program, its leak check and the suppressions
    # with them: a session that draws frames and exports ends with nothing leaked. The run's
    # shared folder of compiled shaders, too.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "QM_GPU_CACHE_DIR"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def cli(home, *args):
    return subprocess.run([PROGRAM, "cli", *args], env=environment(home), capture_output=True,
                          text=True, timeout=300)


def video_stream(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_streams", path],
                         capture_output=True, text=True, check=True).stdout
    streams = json.loads(out)["streams"]
    return next((s for s in streams if s.get("codec_type") == "video"), {}), len(streams)


def quick_start():
    with tempfile.TemporaryDirectory(prefix="qm-first-project-") as home:
        env = environment(home)
        env["QM_BUILD_DIR"] = BUILD_DIR
        run = subprocess.run([SCRIPT, "Quick start"], env=env, capture_output=True, text=True,
                             timeout=600)
        check(run.returncode == 0, f"first-project.sh failed: {run.stderr}")
        library = env["QM_MCP_LIBRARY"]
        check(os.path.isdir(os.path.join(library, "Projects", "Quick start.quillmont")),
              "the project package is in the library")
        check("Hello from Quillmont" in run.stdout, "the summary shows the title")
        video = os.path.join(library, "Exports", "Quick start.webm")
        check(f'"path": "{video}"' in run.stdout, f"the script says where the video went: {run.stdout}")
        if not os.path.exists(video):
            check(False, f"no video at {video}")
            return
        stream, count = video_stream(video)
        check(count == 1, "a see-through video has no sound")
        check(stream.get("codec_name") == "vp9", f"VP9: {stream}")
        check(stream.get("tags", {}).get("ALPHA_MODE") == "1", f"with alpha: {stream}")
        check((stream.get("width"), stream.get("height")) == (1280, 720), f"1280 x 720: {stream}")


def frames_and_exports():
    with tempfile.TemporaryDirectory(prefix="qm-cli-export-") as home:
        check(cli(home, "project_new", "title=Frames").returncode == 0, "project_new")
        check(cli(home, "clip_add_text", "text=Hi", "start=0").returncode == 0, "clip_add_text")
        for width, size in (("100", (160, 90)), ("-5", (960, 540)), ("800.5", (960, 540))):
            pictures = os.path.join(home, "pictures-" + width)
            run = cli(home, "render_frame", "time=1", f"width={width}", "--out", pictures)
            check(run.returncode == 0, f"render_frame width={width}: {run.stderr}")
            saved = glob.glob(os.path.join(pictures, "*.jpg"))
            check(len(saved) == 1, f"one picture saved for width={width}")
            if saved:
                stream, _ = video_stream(saved[0])
                check(stream.get("codec_name") == "mjpeg", f"a JPEG: {stream}")
                check((stream.get("width"), stream.get("height")) == size, f"width={width}: {stream}")
        late = cli(home, "render_frame", "time=12.5")
        check(late.returncode == 1, "a time past the end fails")
        check("12.5 s is past the end: the video is 3.0 s long. `time` here is in seconds." in late.stderr,
              f"past-the-end text: {late.stderr}")

        exports = os.path.join(home, "library", "Exports")
        # H.264 where a hardware encoder takes it, else VP9: either way an MP4 of the asked width.
        mp4 = cli(home, "export_video", "width=320")
        check(mp4.returncode == 0, f"MP4: {mp4.stderr}")
        mp4_file = os.path.join(exports, "Frames.mp4")
        if os.path.exists(mp4_file):
            stream, _ = video_stream(mp4_file)
            check(stream.get("codec_name") in ("h264", "vp9") and stream.get("width") == 320,
                  f"the MP4's video: {stream}")
        else:
            check(False, "the MP4 was written")
        webm = cli(home, "export_video", "format=webm", "width=320")
        check(webm.returncode == 0, f"WebM: {webm.stderr}")
        video = os.path.join(exports, "Frames.webm")
        if os.path.exists(video):
            stream, _ = video_stream(video)
            check(stream.get("tags", {}).get("ALPHA_MODE") == "1", f"see-through: {stream}")
        else:
            check(False, "the WebM was written")


def source_shape_export():
    """A 4:3 recording in the 16:9 project exported in the footage's own shape: the size asked
    names the short side of 4:3, not of the canvas."""
    with tempfile.TemporaryDirectory(prefix="qm-cli-source-shape-") as home:
        # In the library, a folder agents may read.
        os.makedirs(os.path.join(home, "library"), exist_ok=True)
        footage = os.path.join(home, "library", "four-three.mp4")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=320x240:rate=30:duration=1", "-pix_fmt", "yuv420p", footage],
                       check=True)
        check(cli(home, "project_new", "title=Source").returncode == 0, "project_new")
        placed = cli(home, "media_add", f"path={footage}", "track=screen")
        check(placed.returncode == 0, f"media_add: {placed.stderr}")
        run = cli(home, "export_video", "format=webm", "width=240", "height=240",
                  "match_source_aspect=true")
        check(run.returncode == 0, f"export in the source's shape: {run.stderr}")
        video = os.path.join(home, "library", "Exports", "Source.webm")
        if os.path.exists(video):
            stream, _ = video_stream(video)
            check((stream.get("width"), stream.get("height")) == (320, 240),
                  f"the footage's 4:3 at 240 high: {stream}")
        else:
            check(False, "the source-shaped WebM was written")


quick_start()
frames_and_exports()
source_shape_export()
for problem in PROBLEMS:
    print("FAIL:", problem)
sys.exit(1 if PROBLEMS else 0)
