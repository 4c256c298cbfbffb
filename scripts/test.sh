#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the engine
# under AddressSanitizer and UBSan, then a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)") | tee "$log"
if [[ -x scripts/sanitize.sh ]]; then
  scripts/sanitize.sh | tee -a "$log"
fi
if [[ -x scripts/fuzz.sh ]]; then
  scripts/fuzz.sh "${FUZZ_SECONDS:-120}"
fi

# One closing line over both test runs (set -e has stopped us on a failure).
total=0
failed=0
while read -r f z; do
  total=$((total + z))
  failed=$((failed + f))
done < <(sed -n 's/^.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*$/\1 \2/p' "$log")
echo "tests: $((total - failed)) passed, $failed failed"
