#!/usr/bin/env bash
# The manual page passes groff's and mandoc's checks without a word; a
# checker that is not installed is left out, and with neither the test is
# skipped.
set -u
page=$1
checked=0 failed=0

check() {  # name, command...
  local name=$1 said status
  shift
  command -v "$1" >/dev/null 2>&1 || return 0
  checked=1
  said=$("$@" 2>&1)
  status=$?
  if [ -n "$said" ] || [ "$status" -ne 0 ]; then
    printf 'FAIL: %s on %s:\n%s\n' "$name" "$page" "$said" >&2
    failed=1
  fi
}

check "groff -man -ww -z" groff -man -ww -z "$page"
check "mandoc -T lint" mandoc -T lint "$page"
if [ "$checked" -eq 0 ]; then
  echo "neither groff nor mandoc is installed: skipped"
  exit 77
fi
exit "$failed"
