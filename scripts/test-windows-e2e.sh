#!/usr/bin/env bash
# The whole Windows core against the demo network: builds the Windows core
# (scripts/build-windows.sh), starts the Linux demo network
# (build/release/tools/demo_network/vellora-demo-network, its files from
# scripts/demo-setup.sh) with its standard output in a file, waits until it
# listens, then runs build/windows/tests/e2e_windows_tests.exe under Wine,
# which drives vellora-cli.exe through sign-in, install and launch. The demo
# network's .env and output reach the test as Z:\ paths in
# VELLORA_DEMO_ENV_FILE and VELLORA_DEMO_OUTPUT. Skips (exit 0) when the demo
# network or its files are missing; fails when the journey fails. Extra
# arguments go to the test binary.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=build/release/tools/demo_network/vellora-demo-network
data=build/demo/data
if [ ! -x "$demo" ]; then
  echo "test-windows-e2e: skipped: no $demo (cmake --build build/release --target vellora-demo-network vellora-pack)"
  exit 0
fi
if [ ! -f "$data/.done" ]; then
  echo "test-windows-e2e: skipped: no demo network files (bash scripts/demo-setup.sh)"
  exit 0
fi
bash scripts/build-windows.sh

source scripts/wine-env.sh

work=$(mktemp -d)
demo_pid=
stop() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null && wait "$demo_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

"$demo" --data "$data" --env-file "$work/.env" >"$work/demo.out" 2>"$work/demo.err" &
demo_pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$work/demo.out" 2>/dev/null && break
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "listening on" "$work/demo.out"; then
  echo "test-windows-e2e: the demo network did not start:" >&2
  cat "$work/demo.err" >&2
  exit 1
fi

# Wine sees the host's files on drive Z:.
windows_path() { printf 'Z:%s' "$(realpath "$1" | tr / '\\')"; }
export VELLORA_DEMO_ENV_FILE=$(windows_path "$work/.env")
export VELLORA_DEMO_OUTPUT=$(windows_path "$work/demo.out")

start=$(date +%s)
log=build/windows/tests/e2e_windows_tests.wine.log
status=0
timeout -k 10 300 "$wine" build/windows/tests/e2e_windows_tests.exe --gtest_brief=1 "$@" >"$log" 2>&1 || status=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$log" | tr '\n' ' ' || true)
if [ "$status" -eq 0 ]; then
  echo "test-windows-e2e: passed in $(( $(date +%s) - start ))s: $summary"
else
  echo "test-windows-e2e: FAILED in $(( $(date +%s) - start ))s: $summary" >&2
  cat "$log" >&2
  exit 1
fi
