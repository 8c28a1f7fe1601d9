#!/usr/bin/env bash
# Builds the UI bundle (embedded by the desktop program) and every C++ target.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f ui/package.json ]; then
  (cd ui && npm run build --silent)
fi
cmake --preset release >/dev/null
cmake --build --preset release
