#!/usr/bin/env bash
# Checks the formatting, builds everything with gcc (build/) and with clang
# (build-clang/), warnings being errors in both, and runs every test: both
# builds (with PostgreSQL and MariaDB servers of their own, see
# with-servers.sh), the installed files and the Debian package (built,
# installed with apt-get and run), then the engine under AddressSanitizer and
# UBSan, then a short run of every fuzz target (FUZZ_SECONDS in all, two
# minutes by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
scripts/check-include-cycles.sh

export OPENDB_WERROR=ON
scripts/build.sh
CXX=clang++ cmake -S . -B build-clang -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOPENDB_WERROR=ON >/dev/null
cmake --build build-clang

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The conversion tests need a PostgreSQL and a MariaDB server: one pair,
# started for these runs alone, serves both builds.
scripts/with-servers.sh bash -c 'set -e; for dir in build build-clang; do
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")
done' | tee -a "$log"
# The manual pages, metainfo, desktop entry; then the Debian package,
# installed and run (as root, as CI runs).
scripts/check-data.sh build
scripts/check-package.sh build

if [[ -x scripts/sanitize.sh ]]; then
  scripts/with-servers.sh scripts/sanitize.sh | tee -a "$log"
fi
if [[ -x scripts/fuzz.sh ]]; then
  scripts/fuzz.sh "${FUZZ_SECONDS:-120}"
fi

# One closing line over all the test runs (set -e has stopped us on a failure).
total=0
failed=0
while read -r f z; do
  total=$((total + z))
  failed=$((failed + f))
done < <(sed -n 's/^.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*$/\1 \2/p' "$log")
echo "tests: $((total - failed)) passed, $failed failed"
