#!/usr/bin/env bash
# Fails when two files of the engine depend on each other in a circle. A
# file and its header count as one: foo.cpp including bar.h while bar.cpp
# includes foo.h is a loop. tsort reports any loop in the include graph.
set -euo pipefail
cd "$(dirname "$0")/.."
edges=$(
  for f in src/jet/*.h src/jet/*.cpp; do
    from=$(basename "${f%.*}")
    sed -n 's|^#include "jet/\([^"]*\)\.h".*|\1|p' "$f" | while read -r to; do
      if [[ "$to" != "$from" ]]; then echo "$from $to"; fi
    done
  done | sort -u
)
if ! out=$(tsort <<<"$edges" 2>&1 >/dev/null) || [[ -n "$out" ]]; then
  echo "include loop in src/jet:" >&2
  echo "$out" >&2
  exit 1
fi
echo "src/jet: no include loops ($(wc -l <<<"$edges") edges)"
