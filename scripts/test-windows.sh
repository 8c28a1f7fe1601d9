#!/usr/bin/env bash
# Builds the Windows core (scripts/build-windows.sh), then runs each Windows
# test binary of build/windows/tests under Wine: no display, a Wine prefix of
# its own in build/windows/wine-prefix, Wine's own messages off. Exits
# non-zero when any binary fails. Extra arguments go to every binary
# (e.g. --gtest_filter=WindowsProcess.*).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh

wine=/usr/lib/wine/wine64
export WINEPREFIX=${WINEPREFIX:-$PWD/build/windows/wine-prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompt in a fresh prefix
unset DISPLAY WAYLAND_DISPLAY
if [ ! -d "$WINEPREFIX" ]; then
  "$wine" wineboot --init >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w || true
fi

failed=()
for folder in core account install launch browser; do
  exe=build/windows/tests/${folder}_tests.exe
  [ -f "$exe" ] || { echo "test-windows: $exe is missing" >&2; failed+=("$folder"); continue; }
  start=$(date +%s)
  log=build/windows/tests/${folder}_tests.wine.log
  if "$wine" "$exe" --gtest_brief=1 "$@" >"$log" 2>&1; then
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
if [ ${#failed[@]} -gt 0 ]; then
  echo "test-windows: failed: ${failed[*]}" >&2
  exit 1
fi
