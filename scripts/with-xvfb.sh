#!/usr/bin/env bash
# with-xvfb.sh <command> [args...]: runs the command under a virtual X server of its own.
# The server picks a free display itself and reports it (-displayfd), so any number of these
# can start at once, unlike `xvfb-run -a`, whose search for a free display races with another
# run's. The server goes when the command ends.
set -euo pipefail
dir=$(mktemp -d)
trap 'kill "${xvfb:-0}" 2>/dev/null || true; wait "${xvfb:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
if ! read -r -t 30 number <"$dir/display"; then
  echo "with-xvfb: the virtual X server did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
# The only GL here is Mesa's software driver, in which WebKit's GPU painting threads and its
# compositor race and crash the web process now and then (a segfault in swrast_dri.so, the page
# gone mid-test). Pages are painted on the CPU instead; compositing stays as it is.
export WEBKIT_SKIA_ENABLE_CPU_RENDERING="${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-1}"
DISPLAY=":$number" "$@"
