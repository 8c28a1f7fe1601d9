#!/usr/bin/env bash
# Cross-builds the Windows core into build/windows: vellora-cli.exe, the core
# library, vellora-launcher.exe (the browser shell) and the Windows test
# binaries. Installs MinGW-w64, Wine and wixl with msitools (the installer
# package's builder and reader) when missing (as root), builds the
# third-party libraries once into their cache (scripts/windows-deps.sh),
# then configures and builds with the "windows" preset.
# Usage: bash scripts/build-windows.sh [cmake --build arguments...]
#        bash scripts/build-windows.sh --packages-only    (the Debian packages only)
#        bash scripts/build-windows.sh --libraries-only   (packages and libraries, no build)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix wine64 wixl msitools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-windows: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ "${1:-}" = --packages-only ] && exit 0

deps=$(bash scripts/windows-deps.sh | tail -n 1)
[ "${1:-}" = --libraries-only ] && exit 0
launcher=()
# Paths relative to the clone, so that a fresh clone reuses what ccache holds.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# The configure step's chatter is shown only when it fails.
log=$(cmake --preset windows -DVELLORA_WINDOWS_DEPS="$deps" "${launcher[@]}" 2>&1) || { printf '%s\n' "$log" >&2; exit 1; }
nice -n 10 cmake --build --preset windows -j 2 "$@"
