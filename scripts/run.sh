#!/usr/bin/env bash
# Builds the viewer and starts it on a small sample database (or on FILE).
set -euo pipefail
# FILE is the caller's: a relative path names a file below the directory the
# script was started from, not below the repository.
if [[ $# -gt 0 && -n "$1" && "$1" != /* && "$1" != -* ]]; then
  set -- "$PWD/$1" "${@:2}"
fi
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
sample=build/sample.mdb
./build/tests/sample/opendb-sample "$sample"
target="${1:-$sample}"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found; starting the viewer under Xvfb (nothing will be visible)." >&2
  exec xvfb-run -a ./build/src/app/opendb "$target"
fi
exec ./build/src/app/opendb "$target"
