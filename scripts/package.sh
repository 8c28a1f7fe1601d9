#!/usr/bin/env bash
# Builds the release packages into build/release/packages: a .deb that
# installs the launcher with its desktop entry and icon, and a portable tar.gz.
# With --windows, into build/windows/packages: vellora-cli-<version>-windows-x86_64.zip,
# the portable vellora-cli.exe and vellora-launcher.exe (static: no DLL goes
# with them), and vellora-launcher-<version>-windows-x86_64.msi, the installer
# package of the same two programs (scripts/windows-msi.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--windows" ]; then
  # The launcher embeds the UI's build, as on Linux (scripts/build.sh).
  source scripts/node-env.sh
  node_env_require
  (cd ui && npm run build --silent)
  bash scripts/build-windows.sh --target vellora-cli vellora-launcher
  version=$(sed -n 's/^project(vellora_launcher VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  out=build/windows/packages
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  x86_64-w64-mingw32-strip -o "$stage/vellora-cli.exe" build/windows/vellora-cli.exe
  x86_64-w64-mingw32-strip -o "$stage/vellora-launcher.exe" build/windows/src/app/vellora-launcher.exe
  mkdir -p "$out"
  rm -f "$out/vellora-cli-$version-windows-x86_64.zip"
  (cd "$stage" && zip -q -9 "$OLDPWD/$out/vellora-cli-$version-windows-x86_64.zip" vellora-cli.exe vellora-launcher.exe)
  bash scripts/windows-msi.sh "$stage" "$out/vellora-launcher-$version-windows-x86_64.msi" "$version"
  ls -l "$out/vellora-cli-$version-windows-x86_64.zip" "$out/vellora-launcher-$version-windows-x86_64.msi"
  exit 0
fi
bash scripts/setup.sh
bash scripts/build.sh
(cd build/release && cpack -B packages)
ls -l build/release/packages/*.deb build/release/packages/*.tar.gz
