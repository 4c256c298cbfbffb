#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang, ASan and UBSan in
# build-fuzz/ and fuzzes every one of them from its seeds for about SECONDS
# (default 120) in all: as many targets run at once as there are cores, and
# the rounds that takes share the time, so on two cores each of the eight
# targets gets a quarter of it and on eight cores or more each gets all of it.
#
#   scripts/fuzz.sh [SECONDS] [libFuzzer flags...]
#   FUZZ_TARGETS="open row"   only these targets
#   FUZZ_BUILD_DIR=dir        another build directory (default build-fuzz)
#   OPENDB_CORPUS_DIR=dir     the sample files (default ../shared/corpus);
#                             their encryption information, when there is
#                             any, is added to office_crypto's seeds
#
# Extra flags go to every target (-fork=2 puts two processes on each). New
# inputs are kept in corpus/TARGET, crashes in artifacts/TARGET, each run's
# output in logs/TARGET.log, all under the build directory. Fails when any
# target crashes, hangs or runs out of memory, and names the input.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
shift || true
build="${FUZZ_BUILD_DIR:-build-fuzz}"
samples="${OPENDB_CORPUS_DIR:-$PWD/../shared/corpus}"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_FUZZERS=ON \
  -DENABLE_SANITIZERS=ON -DBUILD_GUI=OFF \
  -DOPENDB_WERROR="${OPENDB_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target jet_fuzzers jet_make_seeds

read -r -a targets <<<"${FUZZ_TARGETS:-$(tr '\n' ' ' <"$build/tests/fuzz/fuzz_targets.txt")}"
cores=$(nproc)
at_once=$((cores < ${#targets[@]} ? cores : ${#targets[@]}))
rounds=$(((${#targets[@]} + at_once - 1) / at_once))
each=$((seconds / rounds > 0 ? seconds / rounds : 1))
echo "fuzz: ${#targets[@]} targets, $at_once at a time, ${each}s each"

# Run inside the build directory: with -jobs, libFuzzer writes its
# fuzz-N.log files to the working directory.
cd "$build"
rm -rf corpus-seeds
if [[ -d "$samples" ]]; then
  tests/fuzz/jet_make_seeds --corpus "$samples" corpus-seeds >/dev/null
fi
mkdir -p logs

run() {
  local t=$1
  shift
  local dirs=("corpus/$t" "../tests/fuzz/seeds/$t")
  for d in "../tests/fuzz/regressions/$t" "corpus-seeds/$t"; do
    [[ -d "$d" ]] && dirs+=("$d")
  done
  mkdir -p "corpus/$t" "artifacts/$t"
  # -timeout: no single input may take this long (that is a hang to fix);
  # -rss_limit_mb: no input may make the engine allocate without bound.
  local rc=0
  "tests/fuzz/jet_${t}_fuzzer" \
    -max_total_time="$each" -timeout=20 -rss_limit_mb=2048 -max_len=131072 \
    -print_final_stats=1 -artifact_prefix="artifacts/$t/" \
    "$@" "${dirs[@]}" >"logs/$t.log" 2>&1 || rc=$?
  echo "$rc" >"logs/$t.rc"
}

for t in "${targets[@]}"; do
  if [[ ! -x "tests/fuzz/jet_${t}_fuzzer" ]]; then
    echo "fuzz: no target $t" >&2
    exit 1
  fi
  rm -f "logs/$t.rc"
  while (($(jobs -rp | wc -l) >= at_once)); do wait -n || true; done
  run "$t" "$@" &
done
wait

# One line per target from libFuzzer's closing report.
failed=0
printf '%-14s %10s %8s %6s %7s %6s  %s\n' target runs exec/s cov features corpus result
for t in "${targets[@]}"; do
  log="logs/$t.log"
  rc=$(cat "logs/$t.rc" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  # -fork reports no closing stats, only its progress lines.
  if [[ -z "$runs" ]]; then
    runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
    [[ -n "$runs" ]] && speed=$((runs / each))
  fi
  result=ok
  if [[ "$rc" != 0 ]]; then
    result="FAILED (exit $rc, see $build/$log)"
    failed=1
  fi
  printf '%-14s %10s %8s %6s %7s %6s  %s\n' "$t" "${runs:-?}" "${speed:-?}" \
    "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
if ((failed)); then
  for t in "${targets[@]}"; do
    if [[ "$(cat "logs/$t.rc" 2>/dev/null || echo 1)" != 0 ]]; then
      echo "--- $t:" >&2
      grep -E 'ERROR|SUMMARY|Test unit written|artifact' "logs/$t.log" >&2 || true
    fi
  done
  exit 1
fi
