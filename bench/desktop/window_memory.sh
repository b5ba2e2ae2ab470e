#!/usr/bin/env bash
# The window's resident memory over the window tests' walk: the library walk, the editor, the
# inspector and the player, then a person's heavier session (window_session.mjs: a 1080x1920
# video under a clip effect, music, words, an emoji, the preview played and three full-size
# exports), each test file a fresh program, on the plain build. Every half
# second the kernel's peak resident size (VmHWM, which no sampling can miss) and the current one
# are read for each program of this run; at the end the peak of each is quoted against the aim,
# 600 MB, and the script fails when a program went past it.
#   bench/desktop/window_memory.sh [build]      (the plain tree: build/ unless named)
# QM_MEMORY_AIM_MB changes the aim; QM_MEMORY_TESTS names other test files.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
tree=${1:-build}
aim_mb=${QM_MEMORY_AIM_MB:-600}
program=$(realpath "$tree/apps/desktop/quillmont")
test_program=$(realpath "$tree/apps/desktop/frontend/webdriver/quillmont_test_program")
tests=${QM_MEMORY_TESTS:-"apps/desktop/tests/webdriver/walk.test.mjs apps/desktop/tests/webdriver/editor.test.mjs apps/desktop/tests/webdriver/inspector.test.mjs apps/desktop/tests/webdriver/player.test.mjs bench/desktop/window_session.mjs"}

work=$(mktemp -d)
trap 'kill "${sampler:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
# The programs of this run are found by a mark in their environment, whoever else runs one.
mark="qm-memory-$$"
for p in "$program" "$test_program"; do
  cat >"$work/$(basename "$p")" <<EOF
#!/bin/sh
QM_MEMORY_RUN=$mark exec "$p" "\$@"
EOF
  chmod +x "$work/$(basename "$p")"
done

sample() {
  while :; do
    for pid in $(pgrep -f "^($program|$test_program) " || true); do
      grep -qxz "QM_MEMORY_RUN=$mark" "/proc/$pid/environ" 2>/dev/null || continue
      awk -v pid="$pid" '/^VmHWM/{h=$2} /^VmRSS/{r=$2} /^Threads/{t=$2} END{if (h) print pid, h, r, t}' \
        "/proc/$pid/status" 2>/dev/null || true
    done >>"$work/samples"
    sleep 0.5
  done
}
: >"$work/samples"
sample &
sampler=$!

status=0
QM_PROGRAM="$work/quillmont" QM_TEST_PROGRAM="$work/quillmont_test_program" \
  QM_WEBDRIVER="${QM_WEBDRIVER:-$(command -v WebKitWebDriver)}" \
  QM_TEST_OUTPUT="$work/out" QM_GPU_CACHE_DIR="${QM_GPU_CACHE_DIR:-$work/gpu-cache}" \
  scripts/with-xvfb.sh node --test --test-concurrency=1 $tests >"$work/tests.log" 2>&1 || status=$?
kill "$sampler" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true
if [ "$status" != 0 ]; then
  grep -E '^not ok|^# (pass|fail)' "$work/tests.log" || tail -40 "$work/tests.log"
  echo "window_memory: the tests failed; their peaks are still quoted" >&2
fi

# One program a test file, in the order they started.
awk -v aim="$aim_mb" '
  !($1 in first) { first[$1] = NR; order[++n] = $1 }
  { if ($2 > hwm[$1]) hwm[$1] = $2; if ($4 > threads[$1]) threads[$1] = $4 }
  END {
    over = 0
    for (i = 1; i <= n; i++) {
      p = order[i]; mb = hwm[p] / 1024
      printf "program %d (pid %s): peak resident %.0f MB, up to %d threads%s\n", i, p, mb, threads[p],
             (mb >= aim) ? "  <- past the aim" : ""
      if (mb >= aim) over = 1
      if (mb > top) top = mb
    }
    printf "highest peak %.0f MB against the aim of %d MB\n", top, aim
    exit over
  }' "$work/samples" || status=1
exit "$status"
