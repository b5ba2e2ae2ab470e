#!/usr/bin/env bash
# Installs the font families the engine carries (SIL Open Font License) from their npm
# packages, exactly as pinned by libs/qm-engine/fonts/package-lock.json. Idempotent: when the
# installed tree came from the same lock file, nothing is fetched.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/../libs/qm-engine/fonts"
stamp=node_modules/.installed-from-lock
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then
  echo "install-fonts: carried fonts present"
  exit 0
fi
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
