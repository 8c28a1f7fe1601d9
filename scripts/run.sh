#!/usr/bin/env bash
# Sets up, builds and starts the launcher. Until the desktop program is built
# this starts the headless CLI in serve mode.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -x build/release/src/app/vellora-launcher ]; then
  exec build/release/src/app/vellora-launcher "$@"
fi
echo "desktop program not built; starting vellora-cli serve (one JSON request per line)" >&2
exec build/release/vellora-cli serve
