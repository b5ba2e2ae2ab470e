#!/bin/sh
# Runs the eight-source mix benchmark and ffmpeg's amix in one run and prints both with their ratio.
# Usage: bench/engine/audio_mix_compare.sh [build dir]
set -eu
build="${1:-build}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$build/bench/qm_engine_bench" --benchmark_filter='BM_MixEightStreamedAac|BM_FfmpegAmixEight' \
  --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("run_type") != "aggregate"}
ours, theirs = runs["BM_MixEightStreamedAac"], runs["BM_FfmpegAmixEight"]
print(f"qm mixer (8 x 60 s AAC, 1600-frame blocks, limiter on): {ours:.0f} ms")
print(f"ffmpeg amix=inputs=8 -f null -:                          {theirs:.0f} ms")
print(f"ratio qm / ffmpeg: {ours / theirs:.2f}")
PY
