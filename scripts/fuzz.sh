#!/usr/bin/env bash
# Builds the libFuzzer target with clang (ASan + UBSan) in build-fuzz/ and
# fuzzes the engine's open-and-read path for SECONDS (default 120) from the
# seed corpus. Extra arguments go to libFuzzer (e.g. -jobs=4 -workers=4).
# New inputs are kept in build-fuzz/corpus, crashes in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_FUZZERS=ON \
  -DENABLE_SANITIZERS=ON -DBUILD_GUI=OFF \
  -DOPENDB_WERROR="${OPENDB_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz --target jet_open_fuzzer

# Run inside build-fuzz: with -jobs, libFuzzer writes its fuzz-N.log files
# to the working directory.
cd build-fuzz
mkdir -p corpus artifacts
# -timeout: no single input may take this long (that is a hang to fix);
# -rss_limit_mb: no input may make the engine allocate without bound.
exec tests/fuzz/jet_open_fuzzer \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=131072 \
  -print_final_stats=1 -artifact_prefix=artifacts/ \
  "$@" corpus ../tests/fuzz/seeds ../tests/fuzz/regressions
