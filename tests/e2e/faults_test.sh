# Kills and I/O errors at the file system calls of a run, on the built
# binary: for stored messages, a new packet and an existing packet, the run
# is killed before, or gets EIO at, the N-th call of each file system call
# an undisturbed run makes, or ENOSPC from the N-th write or sync on. After
# each case nothing is lost or half written, a run that ended with exit 0
# has delivered every response, and a clean run then delivers every
# response once (twice only after a kill or a fatal error that fell between
# a message's commit and its response's delete).
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

need_strace
source "$(dirname "$0")/delivery.sh"

ROOT=$(cd "$WORK" && pwd -P)
WORKERS=2
# Calls that can fail for want of space.
SPACE_CALLS=" write pwrite64 writev pwritev fsync fdatasync ftruncate fallocate link linkat rename renameat renameat2 copy_file_range sendfile "

# Three responses; the second spans several reads of 15,360 bytes.
RESPONSES=$ROOT/responses
mkdir -p "$RESPONSES"
printf 'Sorry, FILES.ZIP is not available here.\r\n' >"$RESPONSES/00FA0001.RSP"
for i in $(seq 1 400); do printf 'FILE%04d.ZIP  A file of the long file list, number %d.\r\n' "$i" "$i"; done \
  >"$RESPONSES/00FA0002.RSP"
printf 'No such\0magic name.\r' >"$RESPONSES/BADREQ.TXT"

# The packet that is there before the runs of the "old" tree.
SEED=$ROOT/seed
make_mailer "$SEED"
printf 'An earlier response.\r' >"$SEED/inbound/00FA0009.RSP"
run_command "$SEED" timeout 30 "$VORQUELIN" inbound /P
OLD=$SEED/inbound/$PACKET
OLD_BODY=$($FTN digests "$OLD" | cut -f2)

# Modes: name, second argument, tree, and the way a batch's messages are
# synced together: through io_uring where the system has it, or each way
# it falls back to, forced by refusing the ways before it.
MODES="stored||new|ring
stored||new|threads
stored||new|loop
packet|/P|new|ring
packet|/P|old|ring"
# The calls that refuse the ways before way $1, and strace's options for
# that; a fallback's cases are at the calls of syncing alone.
declare -A REFUSED=([ring]='' [threads]=io_uring_setup [loop]=io_uring_setup,clone3,clone)
declare -A REFUSAL=([ring]='' [threads]='-e inject=io_uring_setup:error=EPERM'
  [loop]='-e inject=io_uring_setup:error=EPERM -e inject=clone3,clone:error=EAGAIN')
SYNC_CALLS=" fdatasync clone3 "

# Mailer $1 with the responses, and the old packet for tree $2 "old".
make_tree() {
  make_mailer "$1"
  cp "$RESPONSES"/* "$1/inbound/"
  if [ "$2" == old ]; then cp "$OLD" "$1/inbound/$PACKET"; fi
}

# "call first count" for each file system call of an undisturbed run in
# tree $1 with argument $2 and way $3: the calls from the banner on (those
# before it load the libraries), numbered from "first" as strace counts them.
calls_of() {
  local trace=$1.trace
  (cd "$1" && timeout 30 strace -f -qq -o "$trace" -e trace=%file,%desc,clone3${REFUSED[$3]:+,${REFUSED[$3]}} \
    ${REFUSAL[$3]} "$VORQUELIN" inbound $2 >/dev/null)
  awk '{ sub(/^[0-9]+ +/, ""); call = $0; sub(/\(.*/, "", call) }
    call !~ /^[a-z_0-9]+$/ || call ~ /^(mmap|munmap|mprotect|madvise|brk)$/ { next }
    /^write\(1,/ { run = 1 }
    { if (run) count[call]++; else before[call]++ }
    END { for (c in count) print c, before[c] + 1, count[c] }' "$trace" | sort
}

# The N to try for a call made $1 times: every one up to 12; beyond, the
# first and last four and four spread between them, to stay within a minute.
sample() {
  if (($1 <= 12)); then seq 1 "$1"; else
    printf '%s\n' 1 2 3 4 $(($1 * 2 / 7)) $(($1 * 3 / 7)) $(($1 * 4 / 7)) $(($1 * 5 / 7)) $(($1 - 3)) $(($1 - 2)) $(($1 - 1)) "$1"
  fi
}

# One case: mode, argument, tree, way, call, fault (kill, EIO, ENOSPC), N.
run_case() {
  local mode=$1 argument=$2 tree=$3 way=$4 call=$5 fault=$6 when=$7 id=$8
  local label="$mode ($tree, $way) $fault at $call #$when" dir=$ROOT/cases/k$id inject name
  make_tree "$dir" "$tree"
  case $fault in
    kill) inject=$call:signal=SIGKILL:when=$when ;;
    # A full disk stays full: every later call fails too, rollbacks included.
    ENOSPC) inject=$call:error=ENOSPC:when=$when+ ;;
    *) inject=$call:error=$fault:when=$when ;;
  esac
  run_command "$dir" timeout 30 strace -f -qq -o /dev/null -e trace="$call${REFUSED[$way]:+,${REFUSED[$way]}}" \
    -e inject="$inject" ${REFUSAL[$way]} "$VORQUELIN" inbound $argument
  local faulted=$rc
  if [ "$fault" == kill ]; then
    expect_true "$label: killed or ended (exit $faulted)" test "$faulted" -eq 137 -o "$faulted" -le 1
  else
    expect_true "$label: ended with 0 or 1 (exit $faulted)" test "$faulted" -le 1
  fi
  check_nothing_lost "$label" "$dir"
  # No failure passes for success: a run that ends with 0 delivered all.
  [ "$faulted" -eq 0 ] && check_all_delivered "$label, exit 0" "$dir" "$mode" 1
  if [ "$tree" == old ]; then
    expect_true "$label: the old packet's messages kept at its start" \
      cmp -s -n $(($(stat -c %s "$OLD") - 2)) "$OLD" "$dir/inbound/$PACKET"
  fi
  run_command "$dir" timeout 30 "$VORQUELIN" inbound $argument
  expect_eq "$label: clean re-run exit code" 0 "$rc"
  check_all_delivered "$label, re-run" "$dir" "$mode" 2
}

# A sanitizer's runtime writes to a pipe of its own to probe memory, and
# stops the process when such a write fails: in a sanitized build the
# errors go only into the calls it does not make itself.
SANITIZED=0
grep -q __asan_init "$VORQUELIN" && SANITIZED=1

mkdir -p "$ROOT/cases"
cases=$ROOT/cases.list
: >"$cases"
while IFS='|' read -r mode argument tree way; do
  make_tree "$ROOT/cases/kref" "$tree"
  while read -r call first count; do
    [[ $way == ring || ($SYNC_CALLS == *" $call "* && ,${REFUSED[$way]}, != *",$call,"*) ]] || continue
    for n in $(sample "$count"); do
      faults="kill EIO"
      [[ $SANITIZED == 1 && $call == write ]] && faults=kill
      [[ $SPACE_CALLS == *" $call "* && $faults != kill ]] && faults+=" ENOSPC"
      for fault in $faults; do
        printf '%s|%s|%s|%s|%s|%s|%d\n' "$mode" "$argument" "$tree" "$way" "$call" "$fault" $((first + n - 1))
      done
    done
  done < <(calls_of "$ROOT/cases/kref" "$argument" "$way")
  rm -rf "$ROOT/cases/kref"
done <<<"$MODES" >"$cases"
echo "$(wc -l <"$cases") cases: $(cut -d'|' -f4,5 "$cases" | sort -u | tr '\n' ' ')"

# Workers take every WORKERS-th case; each reports its counts in a file.
for ((w = 0; w < WORKERS; w++)); do
  (
    checks=0 failures=0 i=0 bodies_for=''
    while IFS='|' read -r mode argument tree way call fault when; do
      i=$((i + 1))
      if ((i % WORKERS == w)); then
        [ "$mode" == "$bodies_for" ] || expect_bodies "$mode"
        bodies_for=$mode
        EXTRA_BODIES=()
        [ "$tree" == old ] && EXTRA_BODIES=("$OLD_BODY")
        run_case "$mode" "$argument" "$tree" "$way" "$call" "$fault" "$when" "$(printf '%05d' "$i")"
      fi
    done <"$cases"
    printf '%d %d\n' "$checks" "$failures" >"$ROOT/worker$w.count"
  ) 2>"$ROOT/worker$w.failures" &
done
wait
for ((w = 0; w < WORKERS; w++)); do
  read -r c f <"$ROOT/worker$w.count"
  checks=$((checks + c))
  failures=$((failures + f))
done
# Failures can number thousands: each failing case once, with its first.
cat "$ROOT"/worker*.failures | awk -F': ' '/^FAIL/ { key = $2; sub(/, re-run$/, "", key); if (!seen[key]++) print }' |
  sort -V | tee "$ROOT/failed.cases" | head -n 100 >&2
[ -s "$ROOT/failed.cases" ] && echo "$(wc -l <"$ROOT/failed.cases") cases failed" >&2
finish
