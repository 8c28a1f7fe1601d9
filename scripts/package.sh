#!/usr/bin/env bash
# Builds the release packages into build/release/packages: a .deb that
# installs the launcher with its desktop entry and icon, and a portable tar.gz.
# With --windows: build/windows/packages/vellora-cli-<version>-windows-x86_64.zip,
# the portable vellora-cli.exe (static: no DLL goes with it).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--windows" ]; then
  bash scripts/build-windows.sh --target vellora-cli
  version=$(sed -n 's/^project(vellora_launcher VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  out=build/windows/packages
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  x86_64-w64-mingw32-strip -o "$stage/vellora-cli.exe" build/windows/vellora-cli.exe
  mkdir -p "$out"
  rm -f "$out/vellora-cli-$version-windows-x86_64.zip"
  (cd "$stage" && zip -q -9 "$OLDPWD/$out/vellora-cli-$version-windows-x86_64.zip" vellora-cli.exe)
  ls -l "$out/vellora-cli-$version-windows-x86_64.zip"
  exit 0
fi
bash scripts/setup.sh
bash scripts/build.sh
(cd build/release && cpack -B packages)
ls -l build/release/packages/*.deb build/release/packages/*.tar.gz
