#!/usr/bin/env bash
# Benchmark, not a test: Vorquelin side by side with bench/least_work.c, the
# same durable job with the fewest system calls. Each tree is built once; every
# run gets a fresh copy of it (copy and sync not timed), the two programs in
# turn, A B A B ... Prints per tree the median wall time of each, their ratio,
# Vorquelin's peak memory and its system calls.
#
#   bench/compare.sh [tree ...]     trees a b c d e (default: all)
#   PAIRS=5                         runs of each program per tree
#   VORQUELIN=build/vorquelin       the program under test
#   CC=cc                           compiler for the least-work program
#
#   a  1,000 responses into a netmail directory of 100 messages
#   b  200 responses into a netmail directory of 30,000
#   c  10,000 responses among 10,000 other files, empty netmail directory
#   d  10,000 responses into one packet that holds a few messages (/P)
#   e  one 100 MB response, stored and packet mode
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${VORQUELIN:-$top/build/vorquelin}")
pairs=${PAIRS:-5}
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(a b c d e)
for tree in "${trees[@]}"; do
  case $tree in a | b | c | d | e) ;; *) echo "unknown tree '$tree' (a b c d e)" >&2; exit 2 ;; esac
done
[ -x "$program" ] || { echo "no program at $program: cmake --workflow --preset default" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed for the clock" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vq-compare.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
run=$scratch/run # every run's copy lives here, so NETMAIL can name it
"${CC:-cc}" -O2 -o "$scratch/least_work" "$top/bench/least_work.c"

# Monotonic wall time (ns), peak memory (KiB, /usr/bin/time's %M) and exit
# code of one run, its output discarded; the interpreter's start is not timed.
# The peak comes from /usr/bin/time, which forks from a small process: a
# child spawned by Python itself would inherit Python's resident size.
cat >"$scratch/measure.py" <<'EOF'
import os, sys, time
memory = sys.argv[1]
command = ["/usr/bin/time", "-f", "%M", "-o", memory] + sys.argv[2:]
devnull = os.open(os.devnull, os.O_WRONLY)
start = time.monotonic_ns()
pid = os.posix_spawn(command[0], command, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
_, status = os.waitpid(pid, 0)
elapsed = time.monotonic_ns() - start
with open(memory) as report:
    peak = report.read().split()[-1]
print(elapsed, peak, os.waitstatus_to_exitcode(status))
EOF

response_text() { # number
  printf 'Your request for FILE%04d.ZIP could not be honoured:\r\n' "$1"
  printf 'the file is not available for file requests from unlisted systems.\r\n'
  printf 'Please call again after 22:00 local time, or ask the sysop.\r\n'
}

add_responses() { # directory count
  local i
  for ((i = 0; i < $2; i++)); do response_text "$i" >"$1/$(printf '%08X' "$i").RSP"; done
}

# Builds tree $1 in $2 and sets what the runs need: its mode argument, the
# response count and a description.
build_tree() {
  local tree=$1 dir=$2 i
  mkdir -p "$dir/Inbound" "$dir/NetMail"
  printf 'SYSOP Bench Mark\r\nNETMAIL %s/NetMail\r\nADDRESS 2:250/104\r\n' "$run" >"$dir/Binkley.Cfg"
  case $tree in
    a)
      for ((i = 1; i <= 100; i++)); do : >"$dir/NetMail/$i.msg"; done
      add_responses "$dir/Inbound" 1000
      responses=1000 describe='1,000 responses into a netmail directory of 100' ;;
    b)
      for ((i = 1; i <= 30000; i++)); do : >"$dir/NetMail/$i.msg"; done
      add_responses "$dir/Inbound" 200
      responses=200 describe='200 responses into a netmail directory of 30,000' ;;
    c)
      # Unrelated files, as a busy mailer leaves them: TICs and mail bundles.
      for ((i = 0; i < 5000; i++)); do
        : >"$dir/Inbound/$(printf '%08x' "$i").tic"
        : >"$dir/Inbound/$(printf '%08x' "$i").mo0"
      done
      add_responses "$dir/Inbound" 10000
      responses=10000 describe='10,000 responses among 10,000 other files, empty netmail' ;;
    d)
      # The existing packet is the program's own, from three responses.
      rm -rf "$run" && cp -a "$dir" "$run"
      add_responses "$run/Inbound" 3
      (cd "$run" && "$program" Inbound /P >/dev/null)
      cp "$run/Inbound/00fa0068.pkt" "$dir/Inbound/"
      add_responses "$dir/Inbound" 10000
      responses=10000 describe='10,000 responses into one packet of 3 messages (/P)' ;;
    e)
      python3 -c 'import sys; sys.stdout.buffer.write(b"A line of a very long response text, as a file list can be.\r\n" * 1600000)' \
        >"$dir/Inbound/00FA0C1B.RSP"
      responses=1 describe='one 100 MB response' ;;
  esac
}

fresh_copy() { # pristine
  rm -rf "$run"
  cp -a "$1" "$run"
  sync # what the copy left unwritten must not be flushed by the run's syncs
}

remaining_responses() {
  find "$run/Inbound" -maxdepth 1 -type f \( -iname '*.rs?' -o -iname 'badreq.tx?' \) | wc -l
}

# One timed run of $1 on a fresh copy, checked: every response gone, and as
# many new messages as responses, or a grown packet.
timed_run() { # program pristine mode
  local before after result
  fresh_copy "$2"
  if [ -n "$3" ]; then before=$(stat -c %s "$run/Inbound/00fa0068.pkt" 2>/dev/null || echo 0)
  else before=$(find "$run/NetMail" -maxdepth 1 -name '*.msg' | wc -l); fi
  result=$(cd "$run" && python3 "$scratch/measure.py" "$scratch/memory" "$1" Inbound ${3:+"$3"})
  if [ -n "$3" ]; then after=$(stat -c %s "$run/Inbound/00fa0068.pkt" 2>/dev/null || echo 0)
  else after=$(( $(find "$run/NetMail" -maxdepth 1 -name '*.msg' | wc -l) - responses )); fi
  if [ "${result##* }" != 0 ] || [ "$(remaining_responses)" != 0 ] ||
    { [ -n "$3" ] && [ "$after" -le "$before" ]; } || { [ -z "$3" ] && [ "$after" != "$before" ]; }; then
    echo "$1 did not do the job on this tree (exit ${result##* })" >&2
    exit 1
  fi
  echo "$result"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# System calls of one traced run: total, getdents64, syncs.
count_calls() { # program pristine mode
  fresh_copy "$2"
  (cd "$run" && strace -f -c -o "$scratch/calls" "$1" Inbound ${3:+"$3"} >/dev/null)
  awk '$NF == "total" { total = $4 } $NF == "getdents64" { listing = $4 }
       $NF ~ /^(fsync|fdatasync|syncfs|sync_file_range)$/ { syncs += $4 }
       END { print total + 0, listing + 0, syncs + 0 }' "$scratch/calls"
}

table=()
measure_tree() { # name pristine mode
  local name=$1 pristine=$2 mode=$3 i result v l peak=0 peak_run ours theirs ratio
  local calls listing syncs least_calls least_listing least_syncs per per_least
  : >"$scratch/v" && : >"$scratch/l"
  for ((i = 0; i < pairs; i++)); do
    result=$(timed_run "$program" "$pristine" "$mode")
    read -r v peak_run _ <<<"$result"
    echo "$v" >>"$scratch/v"
    [ "$peak_run" -gt "$peak" ] && peak=$peak_run
    result=$(timed_run "$scratch/least_work" "$pristine" "$mode")
    read -r l _ <<<"$result"
    echo "$l" >>"$scratch/l"
  done
  ours=$(median <"$scratch/v")
  theirs=$(median <"$scratch/l")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
  result=$(count_calls "$program" "$pristine" "$mode")
  read -r calls listing syncs <<<"$result"
  result=$(count_calls "$scratch/least_work" "$pristine" "$mode")
  read -r least_calls least_listing least_syncs <<<"$result"
  per=$(awk -v t="$calls" -v g="$listing" -v n="$responses" 'BEGIN { printf "%.1f", (t - g) / n }')
  per_least=$(awk -v t="$least_calls" -v g="$least_listing" -v n="$responses" 'BEGIN { printf "%.1f", (t - g) / n }')
  ms() { awk -v ns="$1" 'BEGIN { printf "%.1f ms", ns / 1e6 }'; }
  echo "tree $name: $describe${mode:+, packet mode}"
  echo "  Vorquelin   median $(ms "$ours")   ($(awk '{ printf "%s%.0f", (NR > 1 ? " " : ""), $1 / 1e6 }' "$scratch/v") ms)"
  echo "  least work  median $(ms "$theirs")   ($(awk '{ printf "%s%.0f", (NR > 1 ? " " : ""), $1 / 1e6 }' "$scratch/l") ms)"
  echo "  ratio       $ratio"
  echo "  peak memory $peak KiB"
  echo "  system calls $calls, getdents64 $listing, (total - getdents64) a response $per" \
    "(least work $per_least), fsync+fdatasync $syncs (least work $least_syncs)"
  table+=("| $name | $(ms "$ours") | $(ms "$theirs") | $ratio | $peak KiB | $per | $syncs |")
}

echo "program: $program, $pairs pairs a tree, scratch $scratch"
for tree in "${trees[@]}"; do
  pristine=$scratch/tree-$tree
  build_tree "$tree" "$pristine"
  case $tree in
    d) measure_tree d "$pristine" /P ;;
    e) measure_tree e-stored "$pristine" ""
       measure_tree e-packet "$pristine" /P ;;
    *) measure_tree "$tree" "$pristine" "" ;;
  esac
  rm -rf "$pristine"
done
echo
echo "| Tree | Vorquelin | least work | ratio | peak memory | calls a response | syncs |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
