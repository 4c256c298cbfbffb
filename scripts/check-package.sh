#!/usr/bin/env bash
# Builds the Debian package from BUILD_DIR (default build/, already built),
# installs it with apt-get as a user would, checks that both programs, the
# manual pages, icon, desktop entry, MIME type and completion are in place
# and run, and removes it again. Needs root; otherwise it says so and stops
# with success.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

if [[ $(id -u) -ne 0 ]]; then
  echo "check-package: not root, the package is not installed" >&2
  exit 0
fi
rm -f "$build"/opendb_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/opendb_*.deb)
echo "package: $deb"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$(realpath "$deb")" </dev/null >/dev/null
trap 'apt-get purge -y -qq opendb </dev/null >/dev/null' EXIT

/usr/bin/opendb-cli --version | head -1
QT_QPA_PLATFORM=offscreen /usr/bin/opendb --version
for page in opendb opendb-cli; do man -w "$page" >/dev/null; done
for file in /usr/share/icons/hicolor/scalable/apps/opendb.svg \
  /usr/share/applications/org.opendb.OpenDB.desktop \
  /usr/share/metainfo/org.opendb.OpenDB.metainfo.xml \
  /usr/share/bash-completion/completions/opendb-cli \
  /usr/share/doc/opendb/copyright; do
  [[ -f "$file" ]] || { echo "check-package: no $file" >&2; exit 1; }
done
# The MIME and desktop caches are rebuilt by their packages' triggers.
[[ -f /usr/share/mime/application/x-msaccess-ace.xml ]] ||
  { echo "check-package: the MIME type was not registered" >&2; exit 1; }
grep -q '^application/x-msaccess-ace=.*org.opendb.OpenDB.desktop' \
  /usr/share/applications/mimeinfo.cache ||
  { echo "check-package: the desktop entry is not offered for .accdb" >&2; exit 1; }
# A file of no known name is known by its header.
if command -v gio >/dev/null; then
  sample=$(mktemp)
  printf '\0\1\0\0Standard ACE DB\0' >"$sample"
  type=$(gio info -a standard::content-type "$sample" | sed -n 's/.*content-type: //p')
  rm -f "$sample"
  [[ "$type" == application/x-msaccess-ace ]] ||
    { echo "check-package: an ACE header reads as '$type'" >&2; exit 1; }
fi
echo "package: installs, runs, and registers its MIME type and desktop entry"
