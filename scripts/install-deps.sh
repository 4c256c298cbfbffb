#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# As root it runs apt-get; otherwise it prints the command and stops.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev
  libssl-dev libpugixml-dev zlib1g-dev
  libsqlite3-dev sqlite3
  libpq-dev libmariadb-dev postgresql mariadb-server
  qt6-base-dev libgl-dev fonts-dejavu-core
  qt6-image-formats-plugins
  xvfb xauth
  clang libclang-rt-14-dev clang-format
  man-db appstream desktop-file-utils libxml2-utils shared-mime-info
  bash-completion libglib2.0-bin
)
if [[ "${1:-}" == "--no-gui" ]]; then
  packages=("${packages[@]/qt6-base-dev}")
  packages=("${packages[@]/qt6-image-formats-plugins}")
  packages=("${packages[@]/libgl-dev}")
  packages=("${packages[@]/fonts-dejavu-core}")
fi

missing=()
for p in "${packages[@]}"; do
  [[ -z "$p" ]] && continue
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
