#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the engine
# under AddressSanitizer and UBSan, then a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")
if [[ -x scripts/sanitize.sh ]]; then
  scripts/sanitize.sh
fi
if [[ -x scripts/fuzz.sh ]]; then
  scripts/fuzz.sh "${FUZZ_SECONDS:-120}"
fi
