#!/usr/bin/env bash
# Checks the layers of src/ (scripts/check-layers.sh, a second; it ends the
# run at once when an include runs upwards), then sets up, builds and runs
# every test: the C++ suites through CTest, the UI's
# unit and screen tests, the whole desktop program driven through
# WebKitWebDriver against the demo network; then the C++ suites again under
# AddressSanitizer and UBSan, and each fuzzer for 20 s
# (scripts/test-sanitized.sh); last the Windows core under Wine
# (scripts/test-windows.sh) within what is left of 85 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
bash scripts/check-layers.sh
bash scripts/setup.sh
source scripts/node-env.sh
bash scripts/build.sh
bash scripts/demo-setup.sh
status=0
ctest --preset release --output-on-failure -j "$(nproc)" || status=1
if [ -f ui/package.json ]; then
  (cd ui && npm test --silent) || status=1
  (cd ui && npm run test:screens --silent) || status=1
fi
if [ -f tests/program/package.json ]; then
  (cd tests/program && node --test) || status=1
fi
bash scripts/test-sanitized.sh 20 || status=1
bash scripts/test-windows.sh --until $(( started + ${VELLORA_TEST_MINUTES:-85} * 60 )) || status=1
exit $status
