#!/usr/bin/env bash
# The main job from the command line, in the default library folder (~/Videos/Quillmont, or
# $QM_MCP_LIBRARY): a new project with one title on it, then its summary.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
qm="${QM_BUILD_DIR:-build}/libs/qm-mcp/quillmont-mcp"
if [ ! -x "$qm" ]; then
  echo "first-project: build it first with ./scripts/test.sh" >&2
  exit 1
fi

"$qm" cli project_new title="${1:-First video}"
"$qm" cli clip_add_text text="Hello from Quillmont" start=0 >/dev/null
"$qm" cli project_get brief=true
