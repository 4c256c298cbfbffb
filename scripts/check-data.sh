#!/usr/bin/env bash
# Checks what installs beside the programs, as built in BUILD_DIR (default
# build/): the manual pages with man's own warnings, the AppStream metainfo,
# the desktop entry and the MIME package. Prints one line per file and
# fails on the first problem.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

for page in "$build"/data/opendb-cli.1 "$build"/data/opendb.1; do
  # man prints its warnings on stderr; any of them is a failure.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [[ -n "$warnings" ]]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    exit 1
  fi
  echo "man page: $page: no warnings"
done
appstreamcli validate --no-net "$build"/data/org.opendb.OpenDB.metainfo.xml
desktop-file-validate data/org.opendb.OpenDB.desktop
echo "desktop entry: data/org.opendb.OpenDB.desktop: valid"
xmllint --noout data/mime/opendb.xml data/icons/opendb.svg
echo "MIME package and icon: well-formed XML"
bash -n data/completion/opendb-cli
echo "bash completion: parses"
