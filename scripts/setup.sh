#!/usr/bin/env bash
# Installs everything the build, the tests and the launcher need on Debian 12
# (run as root), then the UI's npm packages. Safe to run again: it installs
# only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # libraries of the core
  nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libssl-dev libarchive-dev libsecret-1-dev
  libicu-dev
  # desktop program
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # sanitised build and fuzzers (clang 14 with libFuzzer), ccache for warm rebuilds
  clang libclang-rt-14-dev zlib1g-dev ccache
  # tests
  libgtest-dev libgmock-dev libcpp-httplib-dev default-jdk xvfb xauth dbus-x11
  x11-apps x11-utils imagemagick webkit2gtk-driver chromium zip unzip zstd bzip2 xz-utils
  # the program test reads what "Copy details" put on the X clipboard
  xclip
  # the browser shell's program test minimises windows: that needs a window manager
  openbox
  # benchmarks
  nginx-light aria2 hyperfine
  # packaging
  dpkg-dev file
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's node and npm, when there is no good one, to install the pinned ones.
if ! node_env_supported && ! { command -v node && command -v npm; } >/dev/null; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  log=$(mktemp)
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  rm -f "$log"
fi

# Node.js and npm from the npm registry where the machine's are too old (see
# scripts/node-env.sh). Installed beside, then moved into place, so an
# interrupted install leaves nothing half-made.
if ! node_env_supported; then
  case $(uname -m) in aarch64) node_arch=arm64 ;; *) node_arch=x64 ;; esac
  echo "setup: node $(node --version) is too old for the UI's tools; installing Node.js $VELLORA_NODE_VERSION and npm $VELLORA_NPM_VERSION into $VELLORA_NODE_HOME"
  rm -rf "$VELLORA_NODE_HOME.new"
  mkdir -p "$VELLORA_NODE_HOME.new"
  npm install --prefix "$VELLORA_NODE_HOME.new" --ignore-scripts --no-audit --no-fund --loglevel=error \
    "node-linux-$node_arch@$VELLORA_NODE_VERSION" "npm@$VELLORA_NPM_VERSION"
  rm -rf "$VELLORA_NODE_HOME"
  mv "$VELLORA_NODE_HOME.new" "$VELLORA_NODE_HOME"
  source scripts/node-env.sh
  node_env_require
fi

# npm packages of the UI and of the whole-program test. The test's WebDriver
# client pulls in driver installers for other browsers whose install scripts
# would download binaries: they are not needed and not run.
if [ -f ui/package.json ]; then
  (cd ui && if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
     npm ci --no-audit --no-fund --loglevel=error; fi)
fi
if [ -f tests/program/package.json ]; then
  (cd tests/program && if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
     npm ci --ignore-scripts --no-audit --no-fund --loglevel=error; fi)
fi
echo "setup: done"
