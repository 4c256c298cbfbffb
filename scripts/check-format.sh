#!/usr/bin/env bash
# Fails when a C++ file under src/, tests/ or bench/ is not as clang-format
# (the repository's .clang-format) would write it, and names those files.
# The fuzz seeds and regressions are data, not code, and are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z "$format" ]]; then
  echo "check-format: clang-format not found (scripts/install-deps.sh)" >&2
  exit 1
fi

drifted=()
while IFS= read -r -d '' f; do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || drifted+=("$f")
done < <(find src tests bench \
  \( -path tests/fuzz/seeds -o -path tests/fuzz/regressions \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [[ ${#drifted[@]} -gt 0 ]]; then
  echo "check-format: ${#drifted[@]} files differ from $(basename "$format"):" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  echo "Fix with: $(basename "$format") -i FILE..." >&2
  exit 1
fi
