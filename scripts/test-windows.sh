#!/usr/bin/env bash
# Builds the Windows core (scripts/build-windows.sh), then runs each Windows
# test binary of build/windows/tests under Wine: no display, a Wine prefix of
# its own in build/windows/wine-prefix, Wine's own messages off. Exits
# non-zero when the build of our code or any binary fails. Extra arguments go
# to every binary (e.g. --gtest_filter=WindowsProcess.*).
#
# --until EPOCH_SECONDS bounds the set-up for a caller with a time limit (the
# test command in CI): the one-time cross-build of the libraries (about 45
# minutes cold) and a cold build/windows may not fit into one run. When they
# run out of time, or the libraries cannot be built on this machine (no
# source packages on its mirror), the Windows tests are reported as not run
# and the script exits 0; what was built stays cached, so the next run goes
# on from there. Ten minutes are kept for the tests themselves.
set -euo pipefail
cd "$(dirname "$0")/.."

until_epoch=
if [ "${1:-}" = --until ]; then
  until_epoch=$2
  shift 2
fi
not_run() {
  echo "test-windows: NOT RUN: $*" >&2
  echo "test-windows: the Windows tests did not run; bash scripts/test-windows.sh runs them without a time limit" >&2
  exit 0
}
if [ -n "$until_epoch" ]; then
  left() { echo $(( until_epoch - $(date +%s) - 600 )); }
  # Runs one set-up step within the time left; sets `code` and `took`.
  bounded() {
    local started
    started=$(date +%s)
    [ "$(left)" -gt 60 ] || not_run "no time left for: $*"
    set +e
    timeout -k 30 "$(left)" "$@"
    code=$?
    set -e
    took=$(( $(date +%s) - started ))
  }
  timed_out() { [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; }

  # Packages first and never cut short: a dpkg stopped halfway would leave
  # the machine's packages broken.
  bash scripts/build-windows.sh --packages-only || not_run "MinGW-w64 or Wine could not be installed"
  bounded bash scripts/build-windows.sh --libraries-only
  timed_out && not_run "the libraries' cross-build reached the time limit after $took s; it resumes on the next run"
  [ "$code" -eq 0 ] || not_run "the third-party libraries could not be cross-built here (exit $code, output above)"
  bounded bash scripts/build-windows.sh
  timed_out && not_run "build/windows reached the time limit after $took s; ccache keeps what was compiled"
  [ "$code" -eq 0 ] || { echo "test-windows: the Windows build failed" >&2; exit 1; }
else
  bash scripts/build-windows.sh
fi

source scripts/wine-env.sh

failed=()
for folder in core account install launch browser; do
  exe=build/windows/tests/${folder}_tests.exe
  [ -f "$exe" ] || { echo "test-windows: $exe is missing" >&2; failed+=("$folder"); continue; }
  start=$(date +%s)
  log=build/windows/tests/${folder}_tests.wine.log
  # Only guards a hang: each binary takes a minute or two.
  if timeout -k 10 900 "$wine" "$exe" --gtest_brief=1 "$@" >"$log" 2>&1; then
    verdict=passed
  else
    verdict=FAILED
    failed+=("$folder")
  fi
  summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$log" | tr '\n' ' ' || true)
  echo "test-windows: ${folder}_tests $verdict in $(( $(date +%s) - start ))s: $summary"
  [ "$verdict" = passed ] || grep -E '^\[  FAILED  \]|Failure|error' "$log" | head -n 30 >&2
done
/usr/lib/wine/wineserver -k 2>/dev/null || true
# The whole core through vellora-cli.exe against the Linux demo network.
bash scripts/test-windows-e2e.sh "$@" || failed+=(e2e)
# The installer package: install, upgrade and uninstall in a fresh prefix.
bash scripts/test-windows-msi.sh || failed+=(msi)
if [ ${#failed[@]} -gt 0 ]; then
  echo "test-windows: failed: ${failed[*]}" >&2
  exit 1
fi
