#!/usr/bin/env bash
# Builds the release packages into build/release/packages: a .deb that
# installs the launcher with its desktop entry and icon, and a portable tar.gz.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
(cd build/release && cpack -B packages)
ls -l build/release/packages/*.deb build/release/packages/*.tar.gz
