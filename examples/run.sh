#!/usr/bin/env bash
# Runs vorquelin on a scratch copy of the example mailer set-up and shows
# what it wrote. Builds the program first when needed. Any arguments after
# the script's name are passed on after the inbound directory ("/P" gives
# packet mode).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# CMake finds the presets in the current directory.
if [ ! -x "$top/build/vorquelin" ]; then
  (cd "$top" && cmake --preset default >/dev/null && cmake --build --preset default >/dev/null)
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorquelin-example.XXXXXX")
cp -r "$top/examples/mailer/." "$scratch"
cd "$scratch"
echo "== example mailer set-up copied to $scratch"
echo "== inbound before: $(ls inbound | tr '\n' ' ')"
echo "== vorquelin inbound $*"
status=0
"$top/build/vorquelin" inbound "$@" | tr -d '\r' || status=$?
echo "== exit code $status"
echo "== inbound after: $(ls inbound | tr '\n' ' ')"
for file in netmail/*.msg inbound/*.pkt; do
  [ -e "$file" ] || continue
  echo "== $file ($(stat -c %s "$file") bytes)"
  od -A d -c "$file"
done
