#!/usr/bin/env bash
# The window's resident memory over the window tests' walk: the library walk, the editor, the
# inspector and the player, a person's light session (window_light_session.mjs: New project, one
# footage file, a title and one export from the dialog at its defaults) and a heavier one
# (window_session.mjs: a 1080x1920 video under a clip effect, music, words, an emoji, the preview
# played and three full-size exports), each test file a fresh program, on the plain build.
# Every half second the kernel's peak resident size (VmHWM, which no sampling can miss) and the
# current one are read for each program of this run and for WebKit's web process under it, which
# is a process of its own and counted apart; at the end the peak of each is quoted against the
# aim, 600 MB, and the script fails when a program went past it (the aim is the program's own),
# with its resident size at the last sample (the light session ends at rest after its export).
#   bench/desktop/window_memory.sh [build] [light]   (the plain tree: build/ unless named)
# "light" runs the light session alone, then again with the footage's second half dissolving in
# under the Halation effect, and quotes each export's pace beside the memory and ffmpeg's.
# QM_MEMORY_EFFECTS=dissolve (or halation) puts only that over the light session of the walk.
# QM_MEMORY_AIM_MB changes the aim; QM_MEMORY_TESTS names other test files; QM_MEMORY_WRAP is a
# command the programs run under, e.g. "heaptrack -o /tmp/window" for what their heap holds;
# QM_MEMORY_LOG names a file to keep the tests' output in.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
tree=${1:-build}
mode=${2:-walk}
aim_mb=${QM_MEMORY_AIM_MB:-600}
program=$(realpath "$tree/apps/desktop/quillmont")
test_program=$(realpath "$tree/apps/desktop/frontend/webdriver/quillmont_test_program")
light=bench/desktop/window_light_session.mjs
case "$mode" in
  walk) runs=("${QM_MEMORY_EFFECTS:-0}:${QM_MEMORY_TESTS:-apps/desktop/tests/webdriver/walk.test.mjs apps/desktop/tests/webdriver/editor.test.mjs apps/desktop/tests/webdriver/inspector.test.mjs apps/desktop/tests/webdriver/player.test.mjs $light bench/desktop/window_session.mjs}") ;;
  light) runs=("0:$light" "1:$light") ;;
  *) echo "window_memory: no mode \"$mode\" (walk or light)" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'kill "${sampler:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
# The programs of this run are found by a mark in their environment, whoever else runs one.
mark="qm-memory-$$"
for p in "$program" "$test_program"; do
  cat >"$work/$(basename "$p")" <<EOF
#!/bin/sh
QM_MEMORY_RUN=$mark exec ${QM_MEMORY_WRAP:-} "$p" "\$@"
EOF
  chmod +x "$work/$(basename "$p")"
done

# One line a process a sample: the program's pid, the process's pid, its kind (the program, or
# the name of a process under it), peak and current resident kB, threads.
status_line() {
  awk -v owner="$1" -v pid="$2" -v kind="$3" \
    '/^VmHWM/{h=$2} /^VmRSS/{r=$2} /^Threads/{t=$2} END{if (h) print owner, pid, kind, h, r, t}' \
    "/proc/$2/status" 2>/dev/null || true
}
descendants() {
  local kid
  for kid in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$kid"
    descendants "$kid"
  done
}
sample() {
  while :; do
    for pid in $(pgrep -f "^($program|$test_program) " || true); do
      grep -qxz "QM_MEMORY_RUN=$mark" "/proc/$pid/environ" 2>/dev/null || continue
      status_line "$pid" "$pid" program
      for kid in $(descendants "$pid"); do
        status_line "$pid" "$kid" "$(cat /proc/"$kid"/comm 2>/dev/null || echo gone)"
      done
    done >>"$work/samples"
    sleep 0.5
  done
}
: >"$work/samples"
sample &
sampler=$!

status=0
for run in "${runs[@]}"; do
  effects=${run%%:*}
  QM_PROGRAM="$work/quillmont" QM_TEST_PROGRAM="$work/quillmont_test_program" \
    QM_MEMORY_RUN_MARK="$mark" QM_MEMORY_EFFECTS="$effects" \
    QM_WEBDRIVER="${QM_WEBDRIVER:-$(command -v WebKitWebDriver)}" \
    QM_TEST_OUTPUT="$work/out" QM_GPU_CACHE_DIR="${QM_GPU_CACHE_DIR:-$work/gpu-cache}" \
    scripts/with-xvfb.sh node --test --test-concurrency=1 ${run#*:} >>"$work/tests.log" 2>&1 || status=$?
done
kill "$sampler" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true
[ -z "${QM_MEMORY_LOG:-}" ] || cp "$work/tests.log" "$QM_MEMORY_LOG"
if [ "$status" != 0 ]; then
  grep -E '^not ok|^# (pass|fail)' "$work/tests.log" || tail -40 "$work/tests.log"
  echo "window_memory: the tests failed; their peaks are still quoted" >&2
fi
grep -ho '\[light session\].*' "$work/tests.log" | sed 's/\\n.*//; s/"$//' || true
if [ "$mode" = light ]; then
  # The outside reference: ffmpeg decoding the same footage and encoding it as the window's
  # export does (VP9 in real time, constant quality 27 for "standard", two encoding threads, one
  # decoding thread; AAC sound), its peak resident size and times beside the window's.
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=6 -f lavfi -i sine=f=440:d=6 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/footage.mp4"
  /usr/bin/time -f "reference: ffmpeg decoding and encoding the footage: peak resident %M kB, %e s wall, %U s user + %S s system" \
    ffmpeg -nostdin -v error -y -threads 1 -i "$work/footage.mp4" -c:v libvpx-vp9 -deadline realtime \
    -cpu-used 8 -row-mt 1 -lag-in-frames 0 -crf 27 -b:v 0 -g 60 -threads 2 -c:a aac "$work/reference.mp4" 2>&1 |
    awk '{ for (i = 1; i <= NF; i++) if ($i == "kB,") $(i - 1) = sprintf("%.0f", $(i - 1) / 1024); sub(/kB,/, "MB,"); print }'
fi

# One program a test file, in the order they started, with the processes under it.
awk -v aim="$aim_mb" '
  !($1 in first) { first[$1] = NR; order[++n] = $1 }
  $2 == $1 { if ($4 > hwm[$1]) hwm[$1] = $4; if ($6 > threads[$1]) threads[$1] = $6; last[$1] = $5; next }
  $3 ~ /^WebKitWeb/ { if ($4 > web[$1]) web[$1] = $4; next }
  $3 ~ /^WebKitNet/ { if ($4 > net[$1]) net[$1] = $4; next }
  END {
    over = 0
    for (i = 1; i <= n; i++) {
      p = order[i]; mb = hwm[p] / 1024
      printf "program %d (pid %s): peak resident %.0f MB, %.0f MB at its last sample, up to %d threads%s; apart: web process %.0f MB, network process %.0f MB\n",
             i, p, mb, last[p] / 1024, threads[p], (mb >= aim) ? "  <- past the aim" : "", web[p] / 1024, net[p] / 1024
      if (mb >= aim) over = 1
      if (mb > top) top = mb
    }
    printf "highest peak %.0f MB against the aim of %d MB\n", top, aim
    exit over
  }' "$work/samples" || status=1
exit "$status"
