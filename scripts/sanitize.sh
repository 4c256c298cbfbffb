#!/usr/bin/env bash
# Builds the engine and its tests with AddressSanitizer and UBSan in
# build-asan/ (no GUI) and runs them. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENABLE_SANITIZERS=ON -DBUILD_GUI=OFF \
  -DOPENDB_WERROR="${OPENDB_WERROR:-OFF}" >/dev/null
cmake --build build-asan
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
# The corpus damage sweep alone takes five to six minutes under the
# sanitizers on an idle machine; the limit is there to stop a hang, not it.
ctest --output-on-failure -j"$(nproc)" --timeout 1200
