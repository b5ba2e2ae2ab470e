#!/usr/bin/env bash
# The export a person runs from the command line: a 10 s 1920x1080 project made through
# `quillmont-mcp cli` (footage with sound, a title, built-in music, an emoji, a clip effect), then
# exported to MP4 by `cli export_video` in a process of its own, ROUNDS times, each under
# /usr/bin/time on 4 processors (`taskset -c 0-3`): user + system processor time, wall time and
# peak memory of the whole process, as `BM_ToolExportAt1080p/10` measures the same project's
# export in process.
#
#   bench/mcp/cli_export.sh <quillmont-mcp> [rounds]
set -euo pipefail
binary=$(realpath "$1")
rounds=${2:-3}
home=$(mktemp -d /tmp/qm-cli-export-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME=$home QUILLMONT_CLI_STATE=$home/cli-state.json QM_MCP_OFFLINE=1 \
  XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export VK_ICD_FILENAMES=${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
media=$home/Videos/Quillmont
mkdir -p "$media"
ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=10 -f lavfi -i sine=f=330:d=10 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac "$media/footage.mp4"
cli() { "$binary" cli "$1" --json "$2" >/dev/null; }
cli project_new '{"title":"Launch export"}'
clip=$("$binary" cli media_add --json "{\"path\":\"$media/footage.mp4\"}" |
  python3 -c 'import json,sys; a=json.load(sys.stdin); print((a.get("added_clip_ids") or [a.get("clip_id")])[0])')
cli clip_add_text '{"text":"Launch day","start":0,"duration":10000000}'
cli music_add '{"id":"track-01-punchy-launch","duration":10000000}'
cli clip_add_emoji '{"emoji":"rocket","start":0,"duration":10000000,"rect":{"x":0.8,"y":0.7,"width":0.12,"height":0.2}}'
cli clip_effect_use "{\"clip_id\":\"$clip\",\"name\":\"Camera flash\"}"
# One export first fills the caches (shaders, pipelines), as a machine that has exported before.
cli export_video '{"format":"mp4"}'
for i in $(seq "$rounds"); do
  /usr/bin/time -f "export $i: user %U s + sys %S s, wall %e s, peak %M KiB" \
    taskset -c 0-3 "$binary" cli export_video --json '{"format":"mp4"}' >/dev/null
done
