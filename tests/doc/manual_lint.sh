#!/usr/bin/env bash
# The manual page passes groff's and mandoc's checks without a word; a
# checker that is not installed is left out, and the test then ends as
# skipped (unless the other one failed).
set -u
page=$1
failed=0 skipped=''

check() {  # name, command...
  local name=$1 said status
  shift
  if ! command -v "$1" >/dev/null 2>&1; then
    skipped+="SKIPPED: $name: $1 is not installed"$'\n'
    return
  fi
  said=$("$@" 2>&1)
  status=$?
  if [ -n "$said" ] || [ "$status" -ne 0 ]; then
    printf 'FAIL: %s on %s:\n%s\n' "$name" "$page" "$said" >&2
    failed=1
  fi
}

check "groff -man -ww -z" groff -man -ww -z "$page"
check "mandoc -T lint" mandoc -T lint "$page"
printf '%s' "$skipped"
[ "$failed" -eq 0 ] || exit 1
[ -z "$skipped" ] || exit 77
