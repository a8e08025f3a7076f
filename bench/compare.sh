#!/usr/bin/env bash
# Benchmark, not a test: Vorquelin side by side with bench/least_work.c, the
# same durable job with the fewest system calls. Each tree is built once; every
# run gets a fresh copy of it (copy and sync not timed). A round is one run of
# Vorquelin and one of each least-work yardstick, in turn (the order turned by
# one every round), after one uncounted round; a tree's figure is the median
# over the rounds of that round's ratio, Vorquelin's time over the
# yardstick's, with the least and the greatest ratio.
#
#   bench/compare.sh [tree ...]     the trees (default: $TREES, else all)
#   ROUNDS=5                        rounds per tree and place
#   TREES="1k pkt-10k"              the trees, when none is given as argument
#   PLACES="disk tmpfs"             where the trees run (also: slow)
#   DISK=/some/dir                  a directory on a journaled file system to
#                                   use instead of the ext4 image made here
#   IMAGE_DIR=${TMPDIR:-/tmp}       where the image file goes (not on tmpfs)
#   TMPFS=/dev/shm                  a tmpfs directory, for the CPU cost
#   FLUSH_DELAY_MS=10               what a cache flush costs on the slow disk
#   VORQUELIN=build/vorquelin       the program under test
#   CC=cc                           compiler for the least-work program
#
#   1k        1,000 responses, empty netmail directory
#   10k       10,000 responses, empty netmail directory
#   1k-full   1,000 responses, netmail directory of 20,000 messages
#   10k-full  10,000 responses, netmail directory of 20,000 messages
#   pkt-10k   10,000 responses into a packet of 3 messages (/P)
#   pkt-1g    one response appended to a 1 GiB packet (/P)
#   runs-200  200 runs of one response each, empty netmail directory
#
# Stored trees are measured against three least-work yardsticks: its
# per-file group commit (--group), the same keeping every promise the
# program keeps (--group --promises: the lease, the claim and the identity
# checks), and one syncfs a batch keeping them too (--syncfs --promises),
# the journaled file system's own limit. Packet trees are measured against
# its read/write copy of the packet, pkt-10k also keeping the promises,
# pkt-1g also against its copy_file_range copy (--copy-range); for it the
# script prints each round's ratios beside the memory the machine gave back
# to its host during the round, where the kernel counts it.
#
# The disk is a 6 GiB ext4 image with its journal, behind a loop device,
# made, mounted and removed by this script (as root), since the build
# machine's own disk may have no journal and a sysop's has one. The image
# file must be on a disk, not on tmpfs.
#
# The slow disk (PLACES=slow, as root, with libfuse3's headers) is the same
# image on a device whose every cache flush takes FLUSH_DELAY_MS and whose
# reads and writes cost next to nothing: the loop device is over
# bench/slow_flush.c, a FUSE file system that passes them through to the
# image file and delays each fsync, which is what the loop device makes of
# a flush. There a sync costs the flushes it needs, one at a time, as on a
# disk that honours them.
set -euo pipefail
shopt -s inherit_errexit # a failed step inside $(...) stops the benchmark too
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${VORQUELIN:-$top/build/vorquelin}")
rounds=${ROUNDS:-5}
all_trees=(1k 10k 1k-full 10k-full pkt-10k pkt-1g runs-200)
trees=("$@")
[ ${#trees[@]} -gt 0 ] || read -r -a trees <<<"${TREES:-${all_trees[*]}}"
read -r -a places <<<"${PLACES:-disk tmpfs}"
for tree in "${trees[@]}"; do
  case " ${all_trees[*]} " in *" $tree "*) ;; *) echo "unknown tree '$tree' (${all_trees[*]})" >&2; exit 2 ;; esac
done
for place in "${places[@]}"; do
  case $place in disk | slow | tmpfs) ;; *) echo "unknown place '$place' (disk slow tmpfs)" >&2; exit 2 ;; esac
done
[ -x "$program" ] || { echo "no program at $program: cmake --preset default && cmake --build build -j8" >&2; exit 1; }
for tool in python3 strace; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
case " ${places[*]} " in *" disk "*)
  [ -n "${DISK:-}" ] || [ "$(id -u)" = 0 ] ||
    { echo "the disk trees need root for the ext4 image, or DISK=<directory on a journaled file system>" >&2; exit 1; } ;;
esac
flush_delay=${FLUSH_DELAY_MS:-10}
case " ${places[*]} " in *" slow "*)
  [ "$(id -u)" = 0 ] || { echo "the slow disk needs root for its image and loop device" >&2; exit 1; }
  { [ -c /dev/fuse ] && pkg-config --exists fuse3; } ||
    { echo "the slow disk needs /dev/fuse and libfuse3's headers (Debian: libfuse3-dev)" >&2; exit 1; }
  [[ $flush_delay =~ ^[0-9]+$ ]] || { echo "FLUSH_DELAY_MS must be a number of milliseconds" >&2; exit 2; } ;;
esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vq-compare.XXXXXX")
tmpfs_root=$(mktemp -d "${TMPFS:-/dev/shm}/vq-compare.XXXXXX")
image='' loop='' mountpoint='' disk_root='' journal=''
slow_image='' slow_loop='' slow_mountpoint='' slow_flush_mount='' slow_flush_pid='' slow_root='' slow_journal=''
cleanup() {
  cd /
  if [ -n "$mountpoint" ]; then umount "$mountpoint" || umount -l "$mountpoint" || true; fi
  [ -z "$loop" ] || losetup -d "$loop" || true
  [ -z "$image" ] || rm -f "$image"
  # The slow disk from the top down: its file system, its loop device, then
  # the FUSE file system under them, whose program ends with its unmount.
  if [ -n "$slow_mountpoint" ]; then umount "$slow_mountpoint" || umount -l "$slow_mountpoint" || true; fi
  [ -z "$slow_loop" ] || losetup -d "$slow_loop" || true
  if [ -n "$slow_flush_mount" ]; then umount "$slow_flush_mount" || umount -l "$slow_flush_mount" || true; fi
  if [ -n "$slow_flush_pid" ]; then kill "$slow_flush_pid" 2>/dev/null || true; wait "$slow_flush_pid" 2>/dev/null || true; fi
  [ -z "$slow_image" ] || rm -f "$slow_image"
  [ -z "${DISK:-}" ] || [ -z "$disk_root" ] || rm -rf "$disk_root"
  rm -rf "$tmpfs_root" "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The disk: the given directory, or a fresh journaled ext4 image. Where the
# file system has a jbd2 journal, its commits are counted too.
mount_disk() {
  local device
  if [ -n "${DISK:-}" ]; then
    disk_root=$(mktemp -d "$DISK/vq-compare.XXXXXX")
    disk_describe="$DISK ($(stat -f -c %T "$DISK"))"
    device=$(findmnt -n -o SOURCE --target "$DISK" || true)
  else
    # Written whole first and kept so (no discard), so that no run has the
    # host allocate the image's blocks; its inode tables and journal made at
    # once, so that no background initialisation runs alongside; behind the
    # loop device with direct I/O, so that its blocks are not cached twice
    # (the image's page cache and the host's cache of the image file). Big
    # enough that a copy of the 1 GiB packet never makes half its free space
    # dirty: there ext4 writes the whole file system back from inside a
    # write() and waits for it (reason fs_free_space), which on a 3 GiB image
    # stopped one write of every packet copy for 0.2-0.6 s.
    image=$(mktemp "${IMAGE_DIR:-${TMPDIR:-/tmp}}/vq-compare.XXXXXX.img")
    dd if=/dev/zero of="$image" bs=64M count=96 oflag=direct conv=fsync status=none
    mkfs.ext4 -q -E nodiscard,lazy_itable_init=0,lazy_journal_init=0 "$image"
    loop=$(losetup --find --show --direct-io=on "$image")
    mkdir "$scratch/disk"
    mount "$loop" "$scratch/disk"
    mountpoint=$scratch/disk
    disk_root=$mountpoint
    disk_describe="6 GiB ext4 image with journal on $loop (direct I/O $(losetup -n -O DIO "$loop" | tr -d ' ')), file $image"
    device=$loop
  fi
  if [ -n "$device" ] && [ -r "/proc/fs/jbd2/$(basename "$(realpath "$device")")-8/info" ]; then
    journal=/proc/fs/jbd2/$(basename "$(realpath "$device")")-8/info
  fi
}

# KiB of free memory this machine has given back to its host so far (free
# page reporting, where the kernel counts it): the next first touch of that
# memory, a new page-cache page zeroed for a copy, costs a fault on the host
# for every page. Nothing where there is no counter.
reported_kib() {
  local counter=/sys/module/page_reporting/parameters/reported_kib
  if [ -r "$counter" ]; then cat "$counter"; fi
}

# The slow disk: an ext4 image made as the disk's, on a loop device over
# the FUSE file system's one file. The image file is written whole by the
# host first, not through FUSE; the loop device uses direct I/O as the
# disk's does (FUSE keeps no page cache of the file either). The image's
# journal is the loop device's, and every flush the loop device gets is
# one fsync there: a journal commit is two of them (the flush before the
# commit block and the one that stands in for its forced unit access), a
# data sync that commits nothing one.
mount_slow() {
  # shellcheck disable=SC2046 # pkg-config gives several words
  "${CC:-cc}" -O2 -o "$scratch/slow_flush" "$top/bench/slow_flush.c" $(pkg-config --cflags --libs fuse3)
  slow_image=$(mktemp "${IMAGE_DIR:-${TMPDIR:-/tmp}}/vq-compare.XXXXXX.slow.img")
  dd if=/dev/zero of="$slow_image" bs=64M count=96 oflag=direct conv=fsync status=none
  mkdir "$scratch/flush" "$scratch/slow"
  "$scratch/slow_flush" "$slow_image" "$scratch/flush" -f -o "delay_ms=$flush_delay" &
  slow_flush_pid=$!
  slow_flush_mount=$scratch/flush
  local i
  for ((i = 0; i < 100; i++)); do [ -e "$scratch/flush/image" ] && break; sleep 0.1; done
  [ -e "$scratch/flush/image" ] || { echo "the slow disk's FUSE file system did not come up" >&2; exit 1; }
  slow_loop=$(losetup --find --show --direct-io=on "$scratch/flush/image")
  mkfs.ext4 -q -E nodiscard,lazy_itable_init=0,lazy_journal_init=0 "$slow_loop"
  mount "$slow_loop" "$scratch/slow"
  slow_mountpoint=$scratch/slow
  slow_root=$slow_mountpoint
  slow_describe="6 GiB ext4 image with journal on $slow_loop (direct I/O $(losetup -n -O DIO "$slow_loop" | tr -d ' ')) over bench/slow_flush.c, $flush_delay ms a flush, file $slow_image"
  slow_journal=/proc/fs/jbd2/$(basename "$slow_loop")-8/info
}

# The journal's commits so far, on the disk or the slow disk; nothing on tmpfs.
journal_commits() {
  local info=''
  case $place in disk) info=$journal ;; slow) info=$slow_journal ;; esac
  if [ -n "$info" ]; then awk 'NR == 1 { print $1 }' "$info"; fi
}

# The slow disk's flushes so far; nothing elsewhere.
device_flushes() {
  if [ "$place" = slow ]; then cat "$slow_flush_mount/flushes"; fi
}

"${CC:-cc}" -O2 -o "$scratch/least_work" "$top/bench/least_work.c"

# Monotonic wall time (ns), peak memory (KiB, /usr/bin/time's %M) and exit
# code of one run, its output discarded; the interpreter's start is not timed.
# The peak comes from /usr/bin/time, which forks from a small process: a
# child spawned by Python itself would inherit Python's resident size. With
# RUNS=n it is n runs, each after one response is put in Inbound (not
# timed), spawned directly so that no wrapper's start is timed with them;
# one more run under /usr/bin/time, not timed, gives the peak.
cat >"$scratch/measure.py" <<'EOF'
import os, sys, time
memory = sys.argv[1]
command = ["/usr/bin/time", "-f", "%M", "-o", memory] + sys.argv[2:]
devnull = os.open(os.devnull, os.O_WRONLY)
def spawn(argv):
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
runs = int(os.environ.get("RUNS", "0"))
elapsed, code = 0, 0
text = (b"Your request for FILE0001.ZIP could not be honoured:\r\n"
        b"the file is not available for file requests from unlisted systems.\r\n")
for run in range(runs):
    with open(f"Inbound/{run:08X}.RSP", "wb") as response:
        response.write(text)
    start = time.monotonic_ns()
    code = code or spawn(sys.argv[2:])
    elapsed += time.monotonic_ns() - start
if runs:
    with open(f"Inbound/{runs:08X}.RSP", "wb") as response:
        response.write(text)
start = time.monotonic_ns()
code = code or spawn(command)
if not runs:
    elapsed = time.monotonic_ns() - start
with open(memory) as report:
    peak = report.read().split()[-1]
print(elapsed, peak, code)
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

write_config() { # tree directory
  printf 'SYSOP Bench Mark\r\nNETMAIL %s/NetMail\r\nADDRESS 2:250/104\r\n' "$2" >"$1/Binkley.Cfg"
}

# A packet the program makes itself from the responses of the scratch tree
# $1 (on tmpfs), moved into tree $2 with the MSGID state that making it
# left: a tree makes its state once in its life, and no timed run should.
make_packet() { # build pristine
  write_config "$1" "$1"
  (cd "$1" && "$program" Inbound /P >/dev/null)
  mv "$1/Inbound/00fa0068.pkt" "$2/Inbound/"
  mv "$1/NetMail/.vq-msgid" "$2/NetMail/"
  rm -rf "$1"
}

# Builds tree $1 in $2 and sets what the runs need: its mode argument, the
# response count, a description and the least-work yardsticks (label, then
# least_work's options, separated by spaces).
build_tree() {
  local tree=$1 dir=$2 build=$tmpfs_root/build i
  mkdir -p "$dir/Inbound" "$dir/NetMail"
  mode='' runs=0 yardsticks=('group' '--group' 'same promises' '--group --promises' 'syncfs' '--syncfs --promises')
  case $tree in
    1k | 10k | 1k-full | 10k-full)
      responses=${tree%%k*}000
      describe="${tree%%k*},000 responses, empty netmail directory"
      if [ "${tree#*-}" = full ]; then
        for ((i = 1; i <= 20000; i++)); do : >"$dir/NetMail/$i.msg"; done
        describe="${tree%%k*},000 responses, netmail directory of 20,000 messages"
      fi
      add_responses "$dir/Inbound" "$responses" ;;
    pkt-10k)
      mkdir -p "$build/Inbound" "$build/NetMail"
      add_responses "$build/Inbound" 3
      make_packet "$build" "$dir"
      add_responses "$dir/Inbound" 10000
      mode=/P responses=10000 describe='10,000 responses into a packet of 3 messages (/P)'
      yardsticks=('read/write' '' 'same promises' '--promises') ;;
    pkt-1g)
      # 1,024 file lists of 1 MiB make the packet.
      mkdir -p "$build/Inbound" "$build/NetMail"
      python3 - "$build/Inbound" <<'EOF'
import sys
line = b"A line of a very long response text, as a file list can be.\r\n"
text = line * (1048576 // len(line))
for i in range(1024):
    with open(f"{sys.argv[1]}/{0x10000 + i:08X}.RSP", "wb") as response:
        response.write(text)
EOF
      make_packet "$build" "$dir"
      response_text 1 >"$dir/Inbound/00FA0C1B.RSP"
      mode=/P responses=1 describe='one response appended to a 1 GiB packet (/P)'
      yardsticks=('read/write' '' 'copy_file_range' '--copy-range') ;;
    runs-200)
      # The responses come one a run (measure.py puts them in).
      runs=200 responses=201 describe='200 runs of one response each, empty netmail directory'
      yardsticks=('same promises' '--group --promises') ;;
  esac
}

fresh_copy() { # pristine
  rm -rf "$run"
  cp -a "$1" "$run"
  write_config "$run" "$run"
  sync # what the copy left unwritten must not be flushed by the run's syncs
}

remaining_responses() {
  find "$run/Inbound" -maxdepth 1 -type f \( -iname '*.rs?' -o -iname 'badreq.tx?' \) | wc -l
}

# One timed run on a fresh copy, checked: every response gone, and as many
# new messages as responses, or a grown packet. Prints time, peak memory and
# the journal's commits during the run (on the disk and the slow disk) and
# the device's flushes (on the slow disk).
timed_run() { # pristine command...
  local pristine=$1 before after elapsed peak_kib code first last flushed
  shift
  fresh_copy "$pristine"
  if [ -n "$mode" ]; then before=$(stat -c %s "$run/Inbound/00fa0068.pkt" 2>/dev/null || echo 0)
  else before=$(find "$run/NetMail" -maxdepth 1 -name '*.msg' | wc -l); fi
  first=$(journal_commits) flushed=$(device_flushes)
  read -r elapsed peak_kib code <<<"$(cd "$run" && RUNS=$runs python3 "$scratch/measure.py" "$scratch/memory" "$@" Inbound $mode)"
  last=$(journal_commits)
  [ -z "$flushed" ] || flushed=$(($(device_flushes) - flushed))
  if [ -n "$mode" ]; then after=$(stat -c %s "$run/Inbound/00fa0068.pkt" 2>/dev/null || echo 0)
  else after=$(($(find "$run/NetMail" -maxdepth 1 -name '*.msg' | wc -l) - responses)); fi
  if [ "$code" != 0 ] || [ "$(remaining_responses)" != 0 ] ||
    { [ -n "$mode" ] && [ "$after" -le "$before" ]; } || { [ -z "$mode" ] && [ "$after" != "$before" ]; }; then
    echo "$* did not do the job on this tree (exit $code)" >&2
    exit 1
  fi
  echo "$elapsed $peak_kib ${first:+$((last - first))} $flushed"
}

# System calls of one traced run: total, getdents64, syncs (fsync, fdatasync,
# syncfs, sync, and io_uring_enter, which waits for syncs submitted
# together) and writeback starts (sync_file_range, which syncs nothing). A
# tree of one-response runs is counted for one run.
count_calls() { # pristine command...
  local pristine=$1
  shift
  fresh_copy "$pristine"
  [ "$runs" = 0 ] || response_text 1 >"$run/Inbound/00000000.RSP"
  (cd "$run" && strace -f -c -o "$scratch/calls" "$@" Inbound $mode >/dev/null)
  awk '$NF == "total" { total = $4 } $NF == "getdents64" { listing = $4 }
       $NF ~ /^(fsync|fdatasync|syncfs|sync|io_uring_enter)$/ { syncs += $4 } $NF == "sync_file_range" { starts += $4 }
       END { print total + 0, listing + 0, syncs + 0, starts + 0 }' "$scratch/calls"
}

stats() { # file of numbers, printf format: median min max
  sort -g "$1" | awk -v f="$2" '{ v[NR] = $1 } END {
    printf f " " f " " f, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}

milliseconds() { awk '{ printf "%s%.0f", (NR > 1 ? " " : ""), $1 / 1e6 }' "$1"; }

ratio_rows=() tree_rows=()

# Rounds of tree $1 at the current place; the ratios go to the table.
measure_place() { # tree pristine place
  local tree=$1 pristine=$2 place=$3 i j k result v peak_run commits flushes order label median low high journaled options
  local count=$((${#yardsticks[@]} / 2)) given_before given_after
  : >"$scratch/v" && : >"$scratch/cv" && : >"$scratch/fv" && : >"$scratch/given"
  for ((k = 0; k < count; k++)); do : >"$scratch/l$k" && : >"$scratch/r$k" && : >"$scratch/c$k" && : >"$scratch/f$k"; done
  # Round -1 warms up and is not counted: the first runs on a place pay for
  # the page cache they have to win, whichever program comes first. The
  # order turns by one each round, so that every program comes first, last
  # and after each of the others alike: a run can find the disk or the
  # memory as the run before it left them.
  for ((i = -1; i < rounds; i++)); do
    order=()
    for ((k = 0; k <= count; k++)); do
      j=$(((i + 1 + k) % (count + 1)))
      if ((j == count)); then order+=(v); else order+=("$j"); fi
    done
    given_before=$(reported_kib)
    for j in "${order[@]}"; do
      if [ "$j" = v ]; then
        result=$(timed_run "$pristine" "$program")
        read -r v peak_run commits flushes <<<"$result"
        ((peak_run <= peak)) || peak=$peak_run
      else
        read -r -a options <<<"${yardsticks[2 * j + 1]}"
        result=$(timed_run "$pristine" "$scratch/least_work" "${options[@]}")
        read -r v _ commits flushes <<<"$result"
      fi
      ((i >= 0)) || continue
      if [ "$j" = v ]; then echo "$v" >>"$scratch/v"; else echo "$v" >>"$scratch/l$j"; fi
      [ -z "$commits" ] || echo "$commits" >>"$scratch/c$j"
      [ -z "$flushes" ] || echo "$flushes" >>"$scratch/f$j"
    done
    ((i >= 0)) || continue
    given_after=$(reported_kib)
    [ -z "$given_after" ] || echo "$((given_after - given_before))" >>"$scratch/given"
    v=$(sed -n "$((i + 1))p" "$scratch/v")
    for ((k = 0; k < count; k++)); do
      awk -v a="$v" -v b="$(sed -n "$((i + 1))p" "$scratch/l$k")" 'BEGIN { print a / b }' >>"$scratch/r$k"
    done
  done
  echo "tree $tree on $place: $describe (load average at its end: $(cut -d' ' -f1-3 /proc/loadavg))"
  echo "  Vorquelin           $(milliseconds "$scratch/v") ms"
  for ((k = 0; k < count; k++)); do
    label=${yardsticks[2 * k]}
    printf '  %-19s %s ms\n' "$label" "$(milliseconds "$scratch/l$k")"
    read -r median low high <<<"$(stats "$scratch/r$k" %.2f)"
    printf '  ratio vs %-15s median %s  min %s  max %s\n' "$label" "$median" "$low" "$high"
    journaled='-'
    if [ -s "$scratch/cv" ]; then
      journaled="$(stats "$scratch/cv" %.0f | cut -d' ' -f1) / $(stats "$scratch/c$k" %.0f | cut -d' ' -f1)"
      echo "  journal commits a run (median), Vorquelin / $label: $journaled"
    fi
    if [ -s "$scratch/fv" ]; then
      flushes="$(stats "$scratch/fv" %.0f | cut -d' ' -f1) / $(stats "$scratch/f$k" %.0f | cut -d' ' -f1)"
      echo "  device flushes a run (median), Vorquelin / $label: $flushes"
      journaled+=" (flushes $flushes)"
    fi
    ratio_rows+=("| $tree | $place | $label | $median | $low | $high | $journaled |")
  done
  # The 1 GiB copies are the runs the host's faults can slow: a round's
  # ratios beside what the machine gave back to the host during it.
  if [ "$tree" = pkt-1g ] && [ -s "$scratch/given" ]; then
    for ((k = 0; k < count; k++)); do
      printf '  ratios vs %-14s %s\n' "${yardsticks[2 * k]}" "$(awk '{ printf "%s%.2f", (NR > 1 ? " " : ""), $1 }' "$scratch/r$k")"
    done
    echo "  given back to the host $(awk '{ printf "%s%.0f", (NR > 1 ? " " : ""), $1 / 1024 }' "$scratch/given") MiB a round (page reporting)"
  fi
}

echo "program: $program, $rounds rounds a tree and place, places: ${places[*]}"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
case " ${places[*]} " in *" disk "*) mount_disk && echo "disk: $disk_describe" ;; esac
case " ${places[*]} " in *" slow "*) mount_slow; echo "slow: $slow_describe" ;; esac
case " ${places[*]} " in *" tmpfs "*) echo "tmpfs: $tmpfs_root" ;; esac
for tree in "${trees[@]}"; do
  pristine=$scratch/tree-$tree
  build_tree "$tree" "$pristine"
  peak=0
  for place in "${places[@]}"; do
    case $place in disk) run=$disk_root/run ;; slow) run=$slow_root/run ;; *) run=$tmpfs_root/run ;; esac
    measure_place "$tree" "$pristine" "$place"
  done
  # Calls are counted on the disk where it is a place: a sysop's calls.
  # On tmpfs, where a sync waits for nothing, the program syncs files one
  # by one rather than together, with no writeback to start.
  case " ${places[*]} " in *" disk "*) run=$disk_root/run ;; *) run=$tmpfs_root/run ;; esac
  result=$(count_calls "$pristine" "$program")
  read -r calls listing syncs starts <<<"$result"
  counted=$responses
  [ "$runs" = 0 ] || counted=1
  per=$(awk -v t="$calls" -v g="$listing" -v n="$counted" 'BEGIN { printf "%.1f", (t - g) / n }')
  if [ -n "$mode" ]; then sync_limit=3; else sync_limit=$((3 * ((counted + 63) / 64) + 2)); fi
  memory_limit=$((4096 + 64 * responses / 1024))
  least=''
  for ((k = 0; k < ${#yardsticks[@]} / 2; k++)); do
    read -r -a options <<<"${yardsticks[2 * k + 1]}"
    result=$(count_calls "$pristine" "$scratch/least_work" "${options[@]}")
    read -r l_calls l_listing l_syncs l_starts <<<"$result"
    least+="${least:+; }${yardsticks[2 * k]}: $l_syncs syncs"
    [ "$l_starts" = 0 ] || least+=" (+$l_starts writeback starts)"
    least+=", $(awk -v t="$l_calls" -v g="$l_listing" -v n="$counted" 'BEGIN { printf "%.1f", (t - g) / n }') calls a response"
  done
  rm -rf "$run" "$pristine"
  echo "tree $tree: peak memory $peak KiB (limit $memory_limit KiB); Vorquelin: $syncs syncs (limit $sync_limit)" \
    "(+$starts writeback starts), $calls system calls, $listing of them getdents64, $per calls a response" \
    "without those; least work: $least"
  tree_rows+=("| $tree | $peak KiB | $memory_limit KiB | $syncs | $sync_limit | $per | $least |")
done
echo
echo "| Tree | place | least work | median ratio | min | max | journal commits |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${ratio_rows[@]}"
echo
echo "| Tree | peak memory | limit | syncs | limit | calls a response | least work |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${tree_rows[@]}"
