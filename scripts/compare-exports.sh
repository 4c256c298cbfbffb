#!/usr/bin/env bash
# Exports every table of every sample file, system and hidden tables
# included, as CSV and as JSON with two builds of opendb-cli and fails when
# any output differs by one byte: stdout, stderr and the exit status of each
# export, and the table list itself.
#
#   scripts/compare-exports.sh BEFORE_CLI AFTER_CLI [CORPUS_DIR]
#
# CORPUS_DIR (default ../shared/corpus, or OPENDB_CORPUS_DIR) holds the
# files and MANIFEST.tsv, whose ninth column is the file's password
# ("utf8hex:" and the UTF-8 bytes in hex for a non-ASCII one). Prints one
# line per difference and a count at the end; exits 1 on a difference, 2 on
# bad arguments.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 BEFORE_CLI AFTER_CLI [CORPUS_DIR]" >&2
  exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
corpus="${3:-${OPENDB_CORPUS_DIR:-$(dirname "$0")/../../shared/corpus}}"
manifest="$corpus/MANIFEST.tsv"
for cli in "$before" "$after"; do
  if [[ ! -x "$cli" ]]; then
    echo "compare-exports: $cli is not an executable" >&2
    exit 2
  fi
done
if [[ ! -r "$manifest" ]]; then
  echo "compare-exports: no $manifest" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The password as its bytes: "utf8hex:e280a0..." becomes those bytes.
decode_password() {
  local p="$1"
  if [[ "$p" == utf8hex:* ]]; then
    local hex="${p#utf8hex:}" bytes=""
    for ((k = 0; k < ${#hex}; k += 2)); do bytes+="\\x${hex:k:2}"; done
    printf '%b' "$bytes"
  else
    printf '%s' "$p"
  fi
}

# run CLI NAME ARGS...: stdout, stderr and status of one run in $work/NAME.*.
# stdin is empty so that a wrong password fails instead of prompting.
run() {
  local cli="$1" name="$2"
  shift 2
  local rc=0
  "$cli" "$@" <"/dev/null" >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  echo "$rc" >"$work/$name.rc"
}

# same A B: the two runs wrote the same bytes and ended the same way.
same() {
  cmp -s "$work/$1.out" "$work/$2.out" &&
    cmp -s "$work/$1.err" "$work/$2.err" &&
    cmp -s "$work/$1.rc" "$work/$2.rc"
}

files=0
exports=0
bytes=0
differences=0
while IFS=$'\t' read -r file _ _ _ _ _ _ _ password _; do
  path="$corpus/$file"
  if [[ ! -f "$path" ]]; then
    echo "missing: $file"
    differences=$((differences + 1))
    continue
  fi
  files=$((files + 1))
  if [[ -n "$password" ]]; then
    export OPENDB_PASSWORD
    OPENDB_PASSWORD=$(decode_password "$password")
  else
    unset OPENDB_PASSWORD
  fi

  run "$before" list.before tables --system "$path"
  run "$after" list.after tables --system "$path"
  if ! same list.before list.after; then
    echo "differs: $file: tables --system"
    differences=$((differences + 1))
  fi
  if [[ "$(cat "$work/list.before.rc")" != 0 ]]; then
    echo "note: $file: tables --system exits $(cat "$work/list.before.rc"):" \
      "$(head -c 200 "$work/list.before.err")"
  fi

  mapfile -t tables <"$work/list.before.out"
  for table in "${tables[@]}"; do
    for format in csv json; do
      run "$before" out.before export --format "$format" "$path" "$table"
      run "$after" out.after export --format "$format" "$path" "$table"
      exports=$((exports + 1))
      bytes=$((bytes + $(stat -c %s "$work/out.before.out")))
      if ! same out.before out.after; then
        where=$(cd "$work" && cmp out.before.out out.after.out 2>&1 || true)
        echo "differs: $file: $table ($format): ${where:-stderr or status}"
        differences=$((differences + 1))
      fi
    done
  done
done < <(tail -n +2 "$manifest")

echo "compare-exports: $files files, $exports exports, $bytes bytes," \
  "$differences differences"
[[ $differences -eq 0 ]]
