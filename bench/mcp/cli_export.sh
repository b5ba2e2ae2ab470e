#!/usr/bin/env bash
# The export a person runs from the command line: a 10 s 1920x1080 project made through
# `quillmont-mcp cli`, exported to MP4 by `cli export_video` in a process of its own, ROUNDS
# times, each under /usr/bin/time (user + system processor time, wall time and peak memory of
# the whole process), and in the same round ffmpeg making the same picture and sound with the
# same VP9 and AAC settings at our encoder's thread count. The processors are the caller's: run
# it under `taskset -c 0-3` for four.
#
#   bench/mcp/cli_export.sh <quillmont-mcp> [rounds] [case]
#
# `QM_CLI_EXPORT_KEEP=<folder>` keeps the last round's two files there (ours-CASE.mp4 and
# ffmpeg-CASE.mp4), to compare their pictures.
# Cases:
#   launch         (the default) `BM_ToolExportAt1080p/10`'s project: canvas-sized footage
#                  with sound, a title, built-in music, an emoji and the "Camera flash" effect
#                  on the footage. ffmpeg: drawtext, the flash by eq, the sounds mixed.
#   effect=NAME    canvas-sized footage with its sound and the clip effect NAME over the whole
#                  clip. ffmpeg: for Bloom its glow (split, gblur=sigma=20, blend=screen);
#                  for any other effect the footage alone.
#   plain          canvas-sized footage with its sound; ffmpeg the same.
#   placed         footage with its sound placed at 60% of the canvas (rect 0.2, 0.2, 0.6, 0.6)
#                  over the canvas colour. ffmpeg: scale to 1152x648, laid on the colour.
set -euo pipefail
binary=$(realpath "$1")
rounds=${2:-3}
case=${3:-launch}
home=$(mktemp -d /tmp/qm-cli-export-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME=$home QUILLMONT_CLI_STATE=$home/cli-state.json QM_MCP_OFFLINE=1 \
  XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export VK_ICD_FILENAMES=${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}
media=$home/Videos/Quillmont
mkdir -p "$media"
# The processors this script may use, and the VP9 encoder's threads our export takes of them
# (half, at least two; all of one or two).
cpus=$(nproc)
threads=$((cpus <= 2 ? cpus : (cpus / 2 > 2 ? cpus / 2 : 2)))
ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=10 -f lavfi -i sine=f=330:d=10 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac "$media/footage.mp4"
cli() { "$binary" cli "$1" --json "$2" >/dev/null; }
cli project_new '{"title":"Launch export"}'
rect=
[ "$case" = placed ] && rect=',"rect":{"x":0.2,"y":0.2,"width":0.6,"height":0.6}'
clip=$("$binary" cli media_add --json "{\"path\":\"$media/footage.mp4\"$rect}" |
  python3 -c 'import json,sys; a=json.load(sys.stdin); print((a.get("added_clip_ids") or [a.get("clip_id")])[0])')
# ffmpeg's picture and sound for the case, from the footage (input 0) and the music (input 1).
video=(-filter_complex "[0:v]null[v];[0:a]anull[a]")
case $case in
  launch)
    cli clip_add_text '{"text":"Launch day","start":0,"duration":10000000}'
    cli music_add '{"id":"track-01-punchy-launch","duration":10000000}'
    cli clip_add_emoji '{"emoji":"rocket","start":0,"duration":10000000,"rect":{"x":0.8,"y":0.7,"width":0.12,"height":0.2}}'
    cli clip_effect_use "{\"clip_id\":\"$clip\",\"name\":\"Camera flash\"}"
    video=(-filter_complex "[0:v]drawtext=text='Launch day':fontsize=96:fontcolor=white:x=(w-tw)/2:y=(h-th)/2,eq=brightness=0.3:enable='between(t,0,0.5)'[v];[0:a][1:a]amix=inputs=2,alimiter=limit=0.84[a]")
    ;;
  effect=*)
    name=${case#effect=}
    cli clip_effect_use "$(python3 -c 'import json,sys; print(json.dumps({"clip_id":sys.argv[1],"name":sys.argv[2]}))' "$clip" "$name")"
    [ "$name" = Bloom ] &&
      video=(-filter_complex "[0:v]split[p][g];[g]gblur=sigma=20[b];[p][b]blend=all_mode=screen[v];[0:a]anull[a]")
    ;;
  plain) ;;
  placed)
    video=(-filter_complex "color=c=0x09090b:s=1920x1080:r=30:d=10[bg];[0:v]scale=1152:648[s];[bg][s]overlay=384:216:shortest=1[v];[0:a]anull[a]")
    ;;
  *)
    echo "unknown case: $case" >&2
    exit 2
    ;;
esac
ffmpeg -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*220*t)|0.3*sin(2*PI*330*t):s=48000:d=10" \
  -c:a aac -b:a 192k "$home/music.m4a"
# One export first fills the caches (shaders, pipelines), as a machine that has exported before.
cli export_video '{"format":"mp4"}'
echo "[cli export $case] $cpus processors, VP9 on $threads threads"
for i in $(seq "$rounds"); do
  /usr/bin/time -f "ours $i: user %U s + sys %S s, wall %e s, peak %M KiB" \
    "$binary" cli export_video --json '{"format":"mp4"}' >/dev/null
  /usr/bin/time -f "ffmpeg $i: user %U s + sys %S s, wall %e s, peak %M KiB" \
    ffmpeg -v error -y -i "$media/footage.mp4" -i "$home/music.m4a" "${video[@]}" \
    -map '[v]' -map '[a]' -c:v libvpx-vp9 -b:v 0 -crf 27 -deadline realtime -cpu-used 8 -g 60 \
    -row-mt 1 -lag-in-frames 0 -threads "$threads" -c:a aac -b:a 192k -ar 48000 -t 10 \
    "$home/ffmpeg.mp4"
done
if [ -n "${QM_CLI_EXPORT_KEEP:-}" ]; then
  mkdir -p "$QM_CLI_EXPORT_KEEP"
  ours=$(ls -t "$media"/Exports/*.mp4 | head -1)
  cp "$ours" "$QM_CLI_EXPORT_KEEP/ours-$case.mp4"
  cp "$home/ffmpeg.mp4" "$QM_CLI_EXPORT_KEEP/ffmpeg-$case.mp4"
fi
