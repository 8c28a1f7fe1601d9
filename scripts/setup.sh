#!/usr/bin/env bash
# Installs everything the build, the tests and the launcher need on Debian 12
# (run as root), then the UI's npm packages. Safe to run again: it installs
# only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # libraries of the core
  nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libssl-dev libarchive-dev libsecret-1-dev
  libicu-dev
  # desktop program
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # tests
  libgtest-dev libgmock-dev libcpp-httplib-dev default-jdk xvfb xauth dbus-x11
  x11-apps x11-utils imagemagick webkit2gtk-driver chromium zip unzip zstd bzip2 xz-utils
  # benchmarks
  nginx-light aria2 hyperfine
  # packaging
  dpkg-dev file
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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
