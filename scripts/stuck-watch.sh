#!/usr/bin/env bash
# stuck-watch.sh <build folder> <seconds>: while the test suite runs, writes the stacks of every
# process of the build folder's tests that has run longer than <seconds> into
# <build folder>/Testing/stuck/<pid>.txt, once each, so that a test stopped at its time limit
# leaves a record of where it waited. `stuck-watch.sh --report <build folder>` prints the
# records in brief: the command, and the innermost frames of each thread.
set -uo pipefail

if [[ "${1:-}" == "--report" ]]; then
  dir="$2/Testing/stuck"
  compgen -G "$dir/*.txt" >/dev/null || exit 0
  for file in "$dir"/*.txt; do
    echo "== still running after the watch's limit: $(head -n 1 "$file")"
    awk '/^Thread / { print; n = 0; next } /^#/ && n < 6 { print "   " substr($0, 1, 160); n++ }' \
      "$file" | head -n 120
  done
  exit 0
fi

top=$(cd "$1" && pwd)
limit=$2
dir="$top/Testing/stuck"
rm -rf "$dir"
mkdir -p "$dir"
while sleep 20; do
  while read -r pid; do
    [[ -e "$dir/$pid.txt" ]] && continue
    {
      tr '\0' ' ' <"/proc/$pid/cmdline"
      echo
      if command -v gdb >/dev/null; then
        timeout 60 gdb -batch -p "$pid" -ex "thread apply all bt 30" 2>&1 | grep -v '^\[New LWP'
      else
        for task in /proc/"$pid"/task/*; do
          echo "Thread ${task##*/} $(cat "$task/comm" 2>/dev/null) waits in $(cat "$task/wchan" 2>/dev/null)"
        done
      fi
    } >"$dir/$pid.txt" 2>&1
  done < <(ps -eo pid=,etimes=,args= | awk -v top="$top/" -v limit="$limit" \
    '$2 > limit && index($0, top) && !/stuck-watch/ { print $1 }')
done
