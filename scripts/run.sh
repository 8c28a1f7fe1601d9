#!/usr/bin/env bash
# Sets up, builds and starts the launcher. When nothing else is configured
# (no LAUNCHER_LOGIN_URL in the environment and no .env in the repository),
# it first starts the local demo network, points the launcher at it through a
# generated .env, and stops the demo network when the launcher exits.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh
bash scripts/build.sh

launcher=build/release/src/app/vellora-launcher
if [ ! -x "$launcher" ]; then
  echo "run: the desktop program was not built; starting vellora-cli serve instead" >&2
  launcher=build/release/vellora-cli
  set -- serve "$@"
fi

if [ -z "${LAUNCHER_LOGIN_URL:-}" ] && [ ! -f .env ]; then
  bash scripts/demo-setup.sh
  mkdir -p build/demo/run
  build/release/tools/demo_network/vellora-demo-network --data build/demo/data \
    --env-file build/demo/run/.env > build/demo/run/demo-network.log 2>&1 &
  demo_pid=$!
  trap 'kill $demo_pid 2>/dev/null || true' EXIT
  for _ in $(seq 1 50); do [ -s build/demo/run/.env ] && break; sleep 0.1; done
  echo "run: demo network started ($(head -n 1 build/demo/run/demo-network.log))"
  echo "run: sign in with demo / demo12345, or secure / secure12345 with the code from build/demo/run/demo-network.log"
  (cd build/demo/run && "$root/$launcher" "$@")
else
  "$launcher" "$@"
fi
