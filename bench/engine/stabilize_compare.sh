#!/bin/sh
# Runs the camera path analysis benchmark and ffmpeg's vidstabdetect on the same 10 s 1080p30
# clip in one run and prints both with their ratio.
# Usage: bench/engine/stabilize_compare.sh [build dir]
set -eu
build="${1:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/bench/qm_engine_bench" \
  --benchmark_filter='BM_StabilizeAnalysis1080p10s|BM_FfmpegVidstabdetect1080p10s' \
  --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("run_type") != "aggregate"}
ours, theirs = runs["BM_StabilizeAnalysis1080p10s"], runs["BM_FfmpegVidstabdetect1080p10s"]
print(f"qm camera path analysis (10 s 1080p30 H.264): {ours / 1000:.2f} s")
print(f"ffmpeg -vf vidstabdetect -f null -:          {theirs / 1000:.2f} s")
print(f"ratio qm / ffmpeg: {ours / theirs:.2f}")
PY
