#!/usr/bin/env bash
# Dumps hashes of what the built programs make, so two builds can be compared byte for byte:
#   - the README's main road (scripts/first-project.sh's project): render_frame JPEGs and the
#     see-through WebM export's decoded frames;
#   - a project with many layer kinds (footage with sound, a picture, shapes, text, a generator,
#     an icon, a sticker, a line, a caption, music, a transition): the same, plus a VP9 + AAC MP4
#     of the saved package made by qm_engine_outputs, its decoded frames and its sound samples;
#   - the clips a frame adds of its own: a text watermark hopping and a picture one drifting, the
#     painted frame of an auto layout group, and a see-through clip over the recording.
# Every call's exit status is part of the dump, so a call that stops working shows too.
#
# usage: engine_outputs.sh BUILD_DIR > hashes.txt   (BUILD_DIR holds quillmont-mcp and
#        qm_engine_outputs; media is made with ffmpeg into a private home that is removed)
set -uo pipefail

build=$(realpath "$1")
qm="$build/libs/qm-mcp/quillmont-mcp"
dump="$build/libs/qm-engine/qm_engine_outputs"
home=$(mktemp -d /tmp/qm-engine-outputs-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_RUNTIME_DIR="$home" XDG_DATA_HOME="$home/data" \
  QM_MCP_LIBRARY="$home/library" QM_MCP_OFFLINE=1 QM_FLOW_CACHE="$home/flow" \
  VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}"

cli() {
  "$qm" cli "$@" >"$home/last.out" 2>"$home/last.err"
  echo "call $1 -> $?"
}
added() {  # the first clip the last call added
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["added_clip_ids"][0])' \
    "$home/last.out" 2>/dev/null
}
frames() {  # frames NAME TIME...
  local name=$1 t
  shift
  for t in "$@"; do
    rm -rf "$home/pictures"
    cli render_frame "time=$t" width=640 --out "$home/pictures"
    for f in "$home"/pictures/*.jpg; do
      [ -f "$f" ] && echo "$name render_frame t=$t $(md5sum <"$f" | cut -d' ' -f1)"
    done
  done
}
decoded() {  # decoded NAME FILE STREAM
  [ -f "$2" ] || { echo "$1 missing"; return; }
  ffmpeg -v error -i "$2" -map "0:$3" -f framemd5 - 2>&1 | grep -v '^#' | awk -v n="$1" '{print n, $0}'
}

# The tool server lets agents read ~/Pictures/Quillmont without asking.
media="$home/Pictures/Quillmont"
mkdir -p "$media"
ffmpeg -v error -f lavfi -i testsrc2=size=320x180:rate=30:duration=4 \
  -f lavfi -i sine=frequency=440:duration=4:sample_rate=48000 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$media/footage.mp4"
ffmpeg -v error -f lavfi -i testsrc2=size=320x180:rate=25:duration=3 \
  -c:v libx264 -pix_fmt yuv420p "$media/second.mp4"
ffmpeg -v error -f lavfi -i "color=c=0x33aa77:size=200x120,format=rgba,geq=r='X':g='Y':b=128:a=200" \
  -frames:v 1 "$media/picture.png"
ffmpeg -v error -f lavfi -i "aevalsrc=0.2*sin(2*PI*220*t)*(1+sin(2*PI*t))/2:d=6:s=48000" \
  -ac 2 "$media/music.wav"

# The main road.
cli project_new "title=First video"
cli clip_add_shape shape=rectangle start=0 fill="#3D5AFE" \
  'rect={"x":0.1,"y":0.62,"width":0.8,"height":0.12}'
cli clip_add_text text="Hello from Quillmont" start=0 size=120 \
  'rect={"x":0.1,"y":0.3,"width":0.8,"height":0.25}'
frames first 0 0.5 1.5 2.9
cli export_video format=webm width=640
decoded first-webm "$home/library/Exports/First video.webm" v

# Many layer kinds.
cli project_new "title=Layer kinds"
cli media_add path="$media/footage.mp4" track=screen start=0
cli media_add path="$media/second.mp4" track=screen start=4000000
second=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["added_clip_ids"][0])' "$home/last.out" 2>/dev/null)
cli media_add path="$media/picture.png" start=500000
cli media_add path="$media/music.wav" track=music start=0
cli clip_add_shape shape=ellipse start=0 fill="#FF5252" 'rect={"x":0.05,"y":0.05,"width":0.2,"height":0.2}'
cli clip_add_shape shape=star start=1000000 fill="#FFD740" 'rect={"x":0.7,"y":0.1,"width":0.2,"height":0.2}'
cli clip_add_text text="Layer kinds" start=0 size=64 'rect={"x":0.1,"y":0.7,"width":0.8,"height":0.2}'
cli clip_add_generator generator=truchet start=0 'rect={"x":0.6,"y":0.6,"width":0.3,"height":0.3}'
cli clip_add_icon icon=rocket start=0
cli clip_add_sticker sticker=happy start=1000000
cli clip_add_line line=right start=0
cli clip_add_light start=0
cli caption_add text="A caption" start=500000 end=2500000
cli clip_set_transition clip_id="$second" kind=dissolve
frames kinds 0 0.75 1.5 2.25 3.1 3.8 4.5 6.5
cli export_video format=webm width=640
decoded kinds-webm "$home/library/Exports/Layer kinds.webm" v
package=$(ls -d "$home"/library/Projects/"Layer kinds"*.quillmont | head -1)
"$dump" "$package" "$home/dump" 640 360 30 0 1500000 3900000 4200000 >/dev/null 2>"$home/dump.err"
echo "qm_engine_outputs -> $? $(head -c 300 "$home/dump.err")"
for f in "$home"/dump/frame-*.jpg; do
  [ -f "$f" ] && echo "kinds-dump $(basename "$f") $(md5sum <"$f" | cut -d' ' -f1)"
done
decoded kinds-mp4-video "$home/dump/export.mp4" v
decoded kinds-mp4-sound "$home/dump/export.mp4" a

# The clips a frame adds of its own.
cli project_new "title=Frame extras"
cli media_add path="$media/footage.mp4" track=screen start=0
cli media_add path="$media/second.mp4" track=broll start=0
over=$(added)
cli clip_modify --json "{\"clip_ids\":[\"$over\"],\"x\":0.5,\"y\":0.1,\"width\":0.4,\"height\":0.4,\"opacity\":0.6}"
cli clip_add_shape shape=rectangle start=0 fill="#FF5252" 'rect={"x":0.1,"y":0.6,"width":0.1,"height":0.1}'
a=$(added)
cli clip_add_shape shape=ellipse start=0 fill="#FFD740" 'rect={"x":0.3,"y":0.6,"width":0.1,"height":0.1}'
b=$(added)
cli clip_group_create --json "{\"clip_ids\":[\"$a\",\"$b\"]}"
group=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["new_groups"][0]["id"])' "$home/last.out" 2>/dev/null)
cli clip_group_layout --json "{\"group_id\":\"$group\",\"layout\":{\"background\":{\"fill\":\"#203040\",\"radius\":12},\"direction\":\"row\",\"gap\":20,\"padding\":30}}"
cli project_set_watermark --json '{"watermark":{"source":{"kind":"text","text":"Draft"},"motion":"hop","interval":1000000}}'
frames extras-text 0 0.5 1.5 2.5 3.5
cli project_set_watermark --json "{\"watermark\":{\"source\":{\"kind\":\"image\",\"path\":\"$media/picture.png\"},\"motion\":\"drift\"}}"
frames extras-picture 0 1 2.2
cli export_video format=webm width=640
decoded extras-webm "$home/library/Exports/Frame extras.webm" v

# The media readers on their own (qm_engine_reader_outputs beside qm_engine_outputs): footage
# large enough for a proxy, a see-through VP9, an animated GIF and PNG, a still, a code layer's
# frames video and a noisy recording.
readers="$build/libs/qm-engine/qm_engine_reader_outputs"
rmedia="$home/reader-media"
mkdir -p "$rmedia"
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=10:duration=1.5 \
  -f lavfi -i "sine=frequency=330:duration=1.5:sample_rate=44100" \
  -c:v libx264 -g 5 -pix_fmt yuv420p -c:a aac "$rmedia/large.mp4"
ffmpeg -v error -f lavfi -i "testsrc2=size=160x90:rate=25:duration=3,format=yuva420p,geq=lum='lum(X,Y)':cb='cb(X,Y)':cr='cr(X,Y)':a='X*255/W'" \
  -c:v libvpx-vp9 -pix_fmt yuva420p -deadline realtime "$rmedia/see-through.webm"
ffmpeg -v error -f lavfi -i testsrc2=size=96x64:rate=8:duration=2 "$rmedia/moving.gif"
ffmpeg -v error -f lavfi -i "testsrc2=size=80x60:rate=5:duration=2,format=rgba" -plays 0 -f apng "$rmedia/moving.apng"
ffmpeg -v error -f lavfi -i "color=c=0x336699:size=120x80,format=rgba" -frames:v 1 "$rmedia/still.png"
ffmpeg -v error -f lavfi -i testsrc2=size=128x72:rate=30:duration=0.5 -c:v libvpx-vp9 "$rmedia/code-frames.webm"
ffmpeg -v error -f lavfi -i "sine=frequency=220:duration=2:sample_rate=48000" -f lavfi -i "anoisesrc=d=2:c=pink:a=0.05:seed=7" \
  -filter_complex amix=inputs=2 -ac 2 "$rmedia/noisy.wav"
"$readers" "$rmedia" "$home/reader-out" 2>"$home/readers.err"
echo "qm_engine_reader_outputs -> $? $(head -c 300 "$home/readers.err")"
