#!/usr/bin/env bash
# Builds the viewer and starts it on a small sample database (or on FILE).
set -euo pipefail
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
