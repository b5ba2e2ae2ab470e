#!/usr/bin/env bash
# The programs as a person installs them: `cmake --install` of a build into a folder of its own,
# the build tree moved aside (renamed back at the end) and a fresh home, then both programs run
# from that folder. Builds nothing.
#
#   scripts/check-installed.sh [BUILD_DIR]     (default: build, what scripts/test.sh builds)
#
# The tool server's command line: a built-in backdrop draws (the frame changes and has the
# backdrop's shades), an emoji added without `look` (its default look) draws, a built-in music
# track is added, and the MP4 export carries it audibly (an AAC stream whose integrated loudness,
# by ffmpeg's ebur128, is above -40 LUFS; VP9 with AAC where no hardware H.264 encoder opens).
# The window (under a virtual X server, driven by WebKitWebDriver): "Open sample project" opens
# the sample with its three pictures, a built-in music track is added, and the WAV export from
# the export dialog is audible by the same measure. QM_CHECK_WINDOW=0 leaves the window out.
#
# QM_KEEP_CHECK=1 keeps the work folder (the installed tree, frames, exports, screenshots).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD
build=$(realpath "${1:-build}")
if [ ! -x "$build/libs/qm-mcp/quillmont-mcp" ] || [ ! -x "$build/apps/desktop/quillmont" ]; then
  echo "check-installed: no programs in $build; build them first (./scripts/test.sh)" >&2
  exit 1
fi
work=$(mktemp -d /tmp/qm-installed.XXXXXX)
prefix="$work/prefix"
away="$build.away-$$"

finish() {
  if [ -d "$away" ]; then mv "$away" "$build"; fi
  if [ "${QM_KEEP_CHECK:-0}" = 1 ]; then echo "check-installed: kept $work"; else rm -rf "$work"; fi
}
trap finish EXIT
trap 'exit 130' INT TERM

fail() {
  echo "check-installed: FAILED: $*" >&2
  exit 1
}
say() { echo "check-installed: $*"; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install (see $work/install.log)"
for place in bin/quillmont bin/quillmont-mcp bin/quillmont-script lib/quillmont/libqm_web_pages.so \
             Resources/music Resources/backgrounds Resources/asset.key Resources/emoji/color.qme Resources/fonts; do
  [ -e "$prefix/$place" ] || fail "the install has no $place"
done
# From here on nothing of the build tree is there to fall back on.
mv "$build" "$away"

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_VIDEOS_DIR QM_MUSIC_DIR QM_EMOJI_DIR QM_MCP_LIBRARY QM_ASSET_KEY \
      QM_WEB_MODULE
qm="$prefix/bin/quillmont-mcp"
frames="$work/frames"

cli() { "$qm" cli "$@"; }
# Runs a tool and keeps its answer; a refused call fails the check with the tool's words.
call() {
  local out="$work/answer.txt"
  if ! cli "$@" >"$out" 2>&1; then
    fail "$1 was refused: $(cat "$out")"
  fi
  cat "$out"
}
# A frame at 1 s as a PNG; prints its path.
frame() {
  call render_frame time=1 width=480 --out "$frames" | sed -n 's/^picture: //p' | tail -1
}
# Whether two pictures differ, and how many colours one has: ffmpeg reads them, Python counts.
rgb() { ffmpeg -nostdin -v quiet -i "$1" -f rawvideo -pix_fmt rgb24 - 2>/dev/null; }
colours() { rgb "$1" | python3 -c 'import sys; d = sys.stdin.buffer.read(); print(len({d[i:i + 3] for i in range(0, len(d), 3)}))'; }
differ() { ! cmp -s <(rgb "$1") <(rgb "$2"); }
# Integrated loudness by ffmpeg's ebur128, in LUFS.
loudness() {
  ffmpeg -nostdin -nostats -i "$1" -filter_complex ebur128 -f null - 2>&1 |
    sed -n 's/^ *I: *\(-\{0,1\}[0-9.]*\) LUFS$/\1/p' | tail -1
}
audible() { python3 -c 'import sys; sys.exit(0 if sys.argv[1] and float(sys.argv[1]) > -40 else 1)' "$1"; }

say "tool server: $qm"
call project_new title="Installed check" >/dev/null
call clip_add_text text="Installed" start=0 duration=4000000 >/dev/null
plain=$(frame)

backdrop=$(call background_list | python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["id"])')
call project_set_backdrop "backdrop={\"style\":\"image\",\"path\":\"qm:bg/$backdrop\"}" >/dev/null
with_backdrop=$(frame)
differ "$plain" "$with_backdrop" || fail "the built-in backdrop $backdrop draws nothing"
shades=$(colours "$with_backdrop")
[ "$shades" -gt 200 ] || fail "the built-in backdrop $backdrop drew $shades colours only"
say "backdrop $backdrop draws ($shades colours)"

# The emoji's default look; the colour look when the default's pictures aren't shipped yet.
look=default
if ! cli clip_add_emoji emoji=rocket start=0 duration=4000000 >"$work/emoji.txt" 2>&1; then
  grep -q "aren't installed" "$work/emoji.txt" || fail "clip_add_emoji was refused: $(cat "$work/emoji.txt")"
  say "emoji: the default look isn't shipped yet ($(head -c 160 "$work/emoji.txt")...); checking look=color"
  look=color
  call clip_add_emoji emoji=rocket look=color start=0 duration=4000000 >/dev/null
fi
with_emoji=$(frame)
differ "$with_backdrop" "$with_emoji" || fail "the emoji (look $look) draws nothing"
say "emoji (look $look) draws"

call music_add id=track-03-sleek-tech >/dev/null
say "built-in music added"
# The design review's advice (a square emoji picture "looks pasted on") isn't this check's matter.
if cli export_video format=mp4 width=640 accept_review=true >"$work/mp4.txt" 2>"$work/mp4.err"; then
  mp4=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["path"])' "$work/mp4.txt")
  ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 "$mp4" >"$work/mp4.streams"
  grep -q '^aac,audio$' "$work/mp4.streams" || fail "the MP4 has no AAC sound: $(tr '\n' ' ' <"$work/mp4.streams")"
  grep -q ',video$' "$work/mp4.streams" || fail "the MP4 has no video"
  lufs=$(loudness "$mp4")
  audible "$lufs" || fail "the MP4's sound is silent (${lufs:-no reading} LUFS)"
  say "MP4 export: $(tr '\n' ' ' <"$work/mp4.streams")at $lufs LUFS"
else
  fail "export_video format=mp4: $(cat "$work/mp4.txt" "$work/mp4.err")"
fi

if [ "${QM_CHECK_WINDOW:-1}" = 1 ]; then
  say "window: $prefix/bin/quillmont"
  QM_PROGRAM="$prefix/bin/quillmont" QM_TEST_OUTPUT="$work/window" QM_CHECK_EXPORTS="$work/exports" \
    "$source_dir/scripts/with-xvfb.sh" node --test --test-concurrency=1 \
    "$source_dir/scripts/check-installed-window.mjs" >"$work/window.log" 2>&1 ||
    { cat "$work/window.log" >&2; fail "the window's checks (screenshots in $work/window)"; }
  wav=$(find "$work/exports" -name '*.wav' | head -1)
  [ -n "$wav" ] || fail "the window wrote no WAV"
  lufs=$(loudness "$wav")
  audible "$lufs" || fail "the window's WAV export is silent (${lufs:-no reading} LUFS)"
  say "window: the sample opens with its pictures; the WAV export with built-in music is at $lufs LUFS"
fi
say "ok"
