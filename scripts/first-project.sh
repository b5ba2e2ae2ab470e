#!/usr/bin/env bash
# The main job from the command line, in the default library folder (~/Videos/Quillmont, or
# $QM_MCP_LIBRARY): a new project with a title and a shape on it, exported as a see-through
# WebM video into the library's Exports folder.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
qm="${QM_BUILD_DIR:-build}/libs/qm-mcp/quillmont-mcp"
if [ ! -x "$qm" ]; then
  echo "first-project: build it first with ./scripts/test.sh" >&2
  exit 1
fi

"$qm" cli project_new title="${1:-First video}"
"$qm" cli clip_add_shape shape=rectangle start=0 fill="#3D5AFE" \
  'rect={"x":0.1,"y":0.62,"width":0.8,"height":0.12}' >/dev/null
"$qm" cli clip_add_text text="Hello from Quillmont" start=0 size=120 \
  'rect={"x":0.1,"y":0.3,"width":0.8,"height":0.25}' >/dev/null
"$qm" cli project_get brief=true
echo "Exporting the see-through video (WebM, 1280 px wide)..."
"$qm" cli export_video format=webm width=1280
