#!/usr/bin/env bash
# The window's export queue against the tool server's command line on one project: makes a
# package with the command line (a shape and a title over ten seconds), then runs
# qm_desktop_bench's two export benchmarks on it. Plain build: QM_BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build="${QM_BUILD_DIR:-build}"
qm="$PWD/$build/libs/qm-mcp/quillmont-mcp"
work="$(mktemp -d /tmp/qm-export-vs-cli-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" QM_MCP_LIBRARY="$work/library" QUILLMONT_CLI_STATE="$work/cli-state"
out="$QM_MCP_LIBRARY/out"  # the command line writes only inside its library
mkdir -p "$HOME" "$QM_MCP_LIBRARY" "$out"
"$qm" cli project_new title="Bench export" >/dev/null
"$qm" cli clip_add_shape shape=rectangle start=0 duration=10000000 fill="#3D5AFE" \
  'rect={"x":0.1,"y":0.62,"width":0.8,"height":0.12}' >/dev/null
"$qm" cli clip_add_text text="Exported twice" start=0 duration=10000000 size=120 \
  'rect={"x":0.1,"y":0.3,"width":0.8,"height":0.25}' >/dev/null
package="$(find "$QM_MCP_LIBRARY" -name project.json -printf '%h\n' | head -1)"
echo "package: $package"
QM_BENCH_PACKAGE="$package" QM_BENCH_OUT="$out" QM_MCP_PROGRAM="$qm" \
  "$build/bench/qm_desktop_bench" --benchmark_filter='Export' "$@"
for f in "$out"/*.webm; do
  printf '%s: ' "$(basename "$f")"
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames \
    -of csv=p=0 "$f"
done
