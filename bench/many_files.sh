#!/usr/bin/env bash
# Benchmark, not a test: one run over a large inbound and netmail
# directory. Prints the wall time, the peak memory and the system calls
# the run made, so changes to the path resolution and the search can be
# compared. Usage: bench/many_files.sh [responses] [existing messages]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
responses=${1:-200}
messages=${2:-5000}
[ -x "$top/build/vorquelin" ] || { echo "build first: cmake --workflow --preset default" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vorquelin-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Inbound" "$work/NetMail"
printf 'SYSOP Bench Mark\r\nNETMAIL %s/NetMail\r\nADDRESS 2:250/104\r\n' "$work" >"$work/binkley.cfg"
for ((i = 1; i <= messages; i++)); do : >"$work/NetMail/$i.msg"; done
for ((i = 0; i < responses; i++)); do printf 'response %d\r\n' "$i" >"$work/Inbound/$(printf '%08X' "$i").RSP"; done
# Unrelated files in the inbound directory, as a busy mailer leaves them.
for ((i = 0; i < messages; i++)); do : >"$work/Inbound/$(printf '%08x' "$i").tic"; done

cd "$work"
echo "responses=$responses existing-messages=$messages"
/usr/bin/time -f 'wall %e s, peak memory %M KiB' "$top/build/vorquelin" Inbound >/dev/null
# Fresh responses for the system-call count.
for ((i = 0; i < responses; i++)); do printf 'again %d\r\n' "$i" >"$work/Inbound/$(printf '%08X' "$i").RSP"; done
if command -v strace >/dev/null; then
  strace -c -o "$work/calls" "$top/build/vorquelin" Inbound >/dev/null || true
  sed -n '1,3p;/total/p' "$work/calls"
  grep -E ' (newfstatat|lstat|stat|getdents64|openat)$' "$work/calls" || true
fi
