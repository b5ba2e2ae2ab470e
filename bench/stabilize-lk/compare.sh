#!/bin/sh
# Runs the three camera path analyses of the Lucas–Kanade comparison on the same 10 s 1080p30
# clip in one run and prints their times, their ratios to ffmpeg's vidstabdetect and their
# per-frame errors against the known shake.
# Usage: bench/stabilize-lk/compare.sh [build dir]
set -eu
build="${1:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/bench/qm_stabilize_lk_bench" --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    name, texture = b["name"].split("/")[:2]
    runs[(name, texture)] = b
for texture, label in (("0", "fine grain"), ("1", "coarse grain")):
    ref = runs[("BM_FfmpegVidstabdetect1080p10s", texture)]["real_time"]
    print(f"{label}:")
    for name, what in (("BM_OurAnalysis1080p10s", "our block matching"),
                       ("BM_OpenCvLucasKanade1080p10s", "OpenCV pyramidal Lucas-Kanade"),
                       ("BM_FfmpegVidstabdetect1080p10s", "ffmpeg vidstabdetect")):
        b = runs[(name, texture)]
        err = f"  per-frame error {b['err_px']:.3f} px RMS" if "err_px" in b else ""
        print(f"  {what:32s} {b['real_time'] / 1000:7.2f} s  ratio to vidstabdetect "
              f"{b['real_time'] / ref:.2f}{err}")
PY
