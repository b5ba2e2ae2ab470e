#!/usr/bin/env bash
# Cold start of the desktop program to the library's first request for its projects (the page
# is up and asks for what it shows), under a virtual display, in a fresh home each run.
#   bench/desktop-page/cold_start.sh <quillmont> [runs]
set -euo pipefail
if [[ ${1:-} == --one ]]; then
  program=$2
  home=$(mktemp -d)
  start=$(date +%s%3N)
  HOME=$home XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_CACHE_HOME= QM_STARTUP_TIMING=1 \
    timeout 20 "$program" 2>"$home/err" &
  pid=$!
  for _ in $(seq 400); do
    grep -q 'library_list at' "$home/err" 2>/dev/null && break
    sleep 0.025
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  at=$(sed -n 's/.*library_list at \([0-9]*\) ms.*/\1/p' "$home/err" | head -1)
  rm -rf "$home"
  echo $((at - start))
  exit 0
fi
program=$1
runs=${2:-5}
for _ in $(seq "$runs"); do xvfb-run -a "$0" --one "$program"; done | sort -n |
  awk '{a[NR]=$1} END {print "cold start to the library listing: median " a[int((NR+1)/2)] " ms of " NR " runs (min " a[1] ", max " a[NR] ")"}'
