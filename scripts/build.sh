#!/usr/bin/env bash
# Builds the UI bundle (embedded by the desktop program) and every C++ target.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
if [ -f ui/package.json ]; then
  node_env_require
  (cd ui && npm run build --silent)
fi
# ccache (when installed) shares compiled objects between clones: paths are
# taken relative to the clone.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# The configure step's chatter is shown only when it fails.
log=$(cmake --preset release 2>&1) || { printf '%s\n' "$log" >&2; exit 1; }
cmake --build --preset release
