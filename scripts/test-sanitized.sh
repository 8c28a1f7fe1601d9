#!/usr/bin/env bash
# The C++ suites once more in the sanitised tree (clang, AddressSanitizer and
# UBSan), then each fuzzer for the given seconds (default 20). ccache keeps a
# warm rebuild cheap.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
bash scripts/setup.sh
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
status=0
ctest --preset sanitize --output-on-failure -j "$(nproc)" || status=1
bash scripts/fuzz.sh "$seconds" || status=1
exit $status
