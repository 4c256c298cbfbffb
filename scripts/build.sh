#!/usr/bin/env bash
# Configures and builds the project in build/. OPENDB_WERROR=ON in the
# environment makes any compiler warning fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOPENDB_WERROR="${OPENDB_WERROR:-OFF}" "$@" >/dev/null
cmake --build build
