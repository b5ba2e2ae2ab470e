#!/usr/bin/env bash
# Installs the font families the engine carries (SIL Open Font License) from their npm
# packages, exactly as pinned by libs/qm-engine/fonts/package-lock.json. Idempotent.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../libs/qm-engine/fonts"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
