# What the rest of the system does around a run, on the built binary:
# closed standard descriptors, a file-size limit, links planted as
# responses, another user's leftovers, directories that refuse deletes,
# other processes that hold, open, rewrite or append to a response while it
# is converted, claims a killed run left, and a packet replaced while the
# run puts its own in place. Every run, and every open that could wait on
# a lease, runs under a timeout.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

need_strace
need_commands flock
source "$(dirname "$0")/delivery.sh"

ROOT=$(cd "$WORK" && pwd -P)
FIRST=$'Sorry, FILES.ZIP is not available here.\r\n'
SECOND=$'FILES.BBS\r\nREADME.TXT\r\n'
THIRD=$'No such magic name.\r'

# As root the runs can be made as nobody, to whom root's files are
# another user's.
use_nobody
NOBODY=(${AS_NOBODY[@]+"${AS_NOBODY[@]}"})

# RESPONSES: the directory $ROOT/texts/$1 holding, for each pair of arguments
# that follows, a response of that name and text.
use_responses() {
  RESPONSES=$ROOT/texts/$1
  shift
  rm -rf "$RESPONSES"
  mkdir -p "$RESPONSES"
  while (($#)); do
    printf '%s' "$2" >"$RESPONSES/$1"
    shift 2
  done
}

# A fresh mailer $BT ($ROOT/$1) holding the responses; SHOWN is its
# inbound as the run shows it.
make_tree() {
  BT=$ROOT/$1
  rm -rf "$BT"
  make_mailer "$BT"
  cp "$RESPONSES"/* "$BT/inbound/"
  SHOWN=$(display_case "$BT/inbound")
}

# The child processes of process $1 (the kernel's list ends in a blank).
children_of() {
  local pids
  pids=$(cat /proc/"$1"/task/*/children 2>/dev/null)
  echo $pids
}

# --- Holding a run at one call --------------------------------------------
# BY: strace's option to run the program as nobody, or none. The program
# is held with strace's seccomp filter, so that only the held call stops
# it and everything else runs at its own pace.
BY=()

# A traced run in mailer $1 with arguments $3...: CALL, WHEN and NUMBER
# are the name of the first call whose trace line (without its process id)
# matches the extended expression $2, its count among the calls of that
# name, as strace's inject counts, and its system call number.
find_call() {
  local dir=$1 pattern=$2
  shift 2
  (cd "$dir" && timeout 30 strace -f -qq -n -y "${BY[@]}" -o "$ROOT/probe.trace" "$VORQUELIN" "$@" >/dev/null 2>&1)
  read -r CALL WHEN NUMBER < <(sed -nE 's/^[0-9]+ +\[ *([0-9]+)\] /\1 /p' "$ROOT/probe.trace" |
    awk -v pattern="$pattern" '{ number = $1; sub(/^[0-9]+ /, ""); call = $0; sub(/\(.*/, "", call); count[call]++ }
      $0 ~ pattern { print call, count[call], number; exit }')
}

# Starts the program in mailer $1 with arguments $2... in the background,
# held a second at call WHEN of CALL; RUNNER is its timeout's process, its
# console goes to $ROOT/held.out.
start_held() {
  local dir=$1
  shift
  (cd "$dir" && exec timeout 60 strace -f -qq --seccomp-bpf "${BY[@]}" -o /dev/null -e trace="$CALL" \
    -e inject="$CALL":delay_enter=1000000:when="$WHEN" "$VORQUELIN" "$@" >"$ROOT/held.out" 2>/dev/null) &
  RUNNER=$!
}

# Waits (half a minute at most) until the held program is in call NUMBER
# in state $1: "t" held by strace, "S" asleep in the kernel; seen twice
# 20 ms apart, as a call that only passes is not.
wait_in() {
  local i seen=0 program
  for ((i = 0; i < 1500 && seen < 2; i++)); do
    kill -0 "$RUNNER" 2>/dev/null || return 1
    program=$(children_of "$(children_of "$RUNNER")")
    if [ -n "$program" ] && [ "$(cut -d' ' -f1 "/proc/$program/syscall" 2>/dev/null)" == "$NUMBER" ] &&
      [ "$(awk '$1 == "State:" { print $2 }' "/proc/$program/status" 2>/dev/null)" == "$1" ]; then
      seen=$((seen + 1))
    else
      seen=0
    fi
    sleep 0.02
  done
  ((seen == 2))
}

# Ends the held run: rc its exit code, out its console.
end_held() {
  wait "$RUNNER"
  rc=$?
  out=$(cat "$ROOT/held.out"; printf x)
  out=${out%x}
}

# --- Closed standard descriptors ------------------------------------------
# Whichever of standard input, output and error is closed, no file of the
# run takes its place: every response goes whole into its message, the
# console and the line about a link go nowhere else. The console and error
# output that stay open are those of an undisturbed run.
use_responses closed 00FA0001.RSP "$FIRST" 00FA0002.RSP "$SECOND" BADREQ.TXT "$THIRD"
for argument in "" /P; do
  mode=$(mode_of "$argument")
  expect_bodies "$mode"
  make_tree closed
  ln -s "$RESPONSES/00FA0001.RSP" "$BT/inbound/00000009.RSP"
  run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument 2>"$ROOT/undisturbed.err"
  undisturbed=$out
  for closing in '0<&-' '>&-' '2>&-' '0<&- >&- 2>&-'; do
    label="$closing${argument:+ $argument}"
    make_tree closed
    ln -s "$RESPONSES/00FA0001.RSP" "$BT/inbound/00000009.RSP"
    out=$(cd "$BT" && eval "timeout 30 \"\$VORQUELIN\" inbound $argument $closing" 2>"$ROOT/closed.err"
      printf 'rc=%d' $?)
    rc=${out##*rc=}
    out=${out%rc=*}
    expect_eq "$label: exit code" 0 "$rc"
    shown=$undisturbed
    [[ " $closing " == *" >&- "* ]] && shown=''
    expect_eq "$label: console" "$shown" "$out"
    shown=$(cat "$ROOT/undisturbed.err")
    [[ $closing == *'2>&-'* ]] && shown=''
    expect_eq "$label: error output" "$shown" "$(cat "$ROOT/closed.err")"
    expect_true "$label: the link stays" test -L "$BT/inbound/00000009.RSP"
    rm "$BT/inbound/00000009.RSP"
    check_all_delivered "$label" "$BT" "$mode" 1
  done
done

# --- A file-size limit ------------------------------------------------------
# A message or packet over "ulimit -f" is a failed write, with SIGXFSZ at
# its default as a login shell leaves it, not a killed run (exit 153): the
# write is rolled back, the response kept, and a later run delivers it.
use_responses limit 00FA0C1B.RSP "$(head -c 200000 /dev/zero | tr '\0' x)"
for argument in "" /P; do
  mode=$(mode_of "$argument")
  label="ulimit -f 64, a response of 200 KB${argument:+ $argument}"
  expect_bodies "$mode"
  make_tree limit
  run_command "$BT" bash -c 'ulimit -f 64 && exec env --default-signal=XFSZ timeout 30 "$@"' - "$VORQUELIN" inbound $argument
  expect_eq "$label: exit code (153: killed by SIGXFSZ)" 1 "$rc"
  fatal="Unable to Write MSG file '$(display_case "$BT/netmail/1.msg")' - Exit (1)"
  [ -n "$argument" ] && fatal="Unable to Write PKT file '$SHOWN/00fa0068.Pkt' - Exit (1)"
  expect_eq "$label: last console line" "$fatal" "$(last_line)"
  expect_eq "$label: the response alone in the inbound, unchanged, nothing in the netmail directory" \
    "00FA0C1B.RSP|" "$(ls -A "$BT/inbound")|$(netmail_entries "$BT/netmail")"
  expect_true "$label: the response unchanged" cmp -s "$RESPONSES/00FA0C1B.RSP" "$BT/inbound/00FA0C1B.RSP"
  run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument
  expect_eq "$label: clean run, exit code" 0 "$rc"
  check_all_delivered "$label: clean run" "$BT" "$mode" 1
done

# --- Links named like responses ---------------------------------------------
# A root run in an inbound an ordinary user may write to: a link there to
# root's private file is left alone, said so on the error output, and never
# read; the regular response beside it is converted.
SECRET=$'Password: s3cret\r\n'
use_responses linked 00FA0002.RSP "$FIRST"
for argument in "" /P; do
  mode=$(mode_of "$argument")
  label="links to a private file${argument:+ $argument}"
  expect_bodies "$mode"
  make_tree linked
  mkdir -m 700 "$BT/private"
  printf '%s' "$SECRET" >"$BT/private/key"
  chmod 600 "$BT/private/key"
  for name in 00000001.RSP BADREQ.TXT; do ln -s "$BT/private/key" "$BT/inbound/$name"; done
  ((${#NOBODY[@]})) && chown nobody "$BT/inbound"
  run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument 2>"$ROOT/linked.err"
  expect_eq "$label: exit code" 0 "$rc"
  expect_eq "$label: a line for each link" \
    "vorquelin: inbound/00000001.RSP: a symbolic link, left where it is|vorquelin: inbound/BADREQ.TXT: a symbolic link, left where it is" \
    "$(sort "$ROOT/linked.err" | paste -sd'|')"
  for name in 00000001.RSP BADREQ.TXT; do
    expect_eq "$label: $name stays" "$BT/private/key" "$(readlink "$BT/inbound/$name")"
    rm -f "$BT/inbound/$name"
  done
  expect_eq "$label: no message holds the file's text" 0 "$(cat /dev/null "$BT"/netmail/* "$BT"/inbound/*.pkt | grep -c s3cret)"
  expect_eq "$label: the file unchanged" "$(hex_printf '%s' "$SECRET")" "$(hex_of "$BT/private/key")"
  check_all_delivered "$label" "$BT" "$mode" 1
done

# --- Another user's leftovers -----------------------------------------------
# Stale temporaries of root's in a sticky inbound that nobody converts in:
# nobody may not remove them (nor open the private one), so they stay, and
# the conversion goes on.
use_responses sticky 00FA0001.RSP "$FIRST" 00FA0002.RSP "$SECOND"
if ((${#NOBODY[@]})); then
  for argument in "" /P; do
    mode=$(mode_of "$argument")
    label="root's stale temporaries in a sticky inbound, run as nobody${argument:+ $argument}"
    expect_bodies "$mode"
    make_tree sticky
    chown nobody "$BT"/inbound/* "$BT/netmail"
    chmod 1777 "$BT/inbound"
    printf 'stale\r\n' >"$BT/inbound/.vq-99998-1.tmp"
    printf 'stale\r\n' >"$BT/inbound/.vq-99999-1.tmp"
    chmod 600 "$BT/inbound/.vq-99998-1.tmp"
    run_command "$BT" timeout 30 "${NOBODY[@]}" "$VORQUELIN" inbound $argument
    expect_eq "$label: exit code" 0 "$rc"
    for temporary in .vq-99998-1.tmp .vq-99999-1.tmp; do
      expect_eq "$label: $temporary stays, unchanged" "$(hex_printf 'stale\r\n')" "$(hex_of "$BT/inbound/$temporary")"
      rm -f "$BT/inbound/$temporary"
    done
    check_all_delivered "$label" "$BT" "$mode" 1
  done
else
  skip "stale temporaries of another user" "$NOBODY_MISSING"
fi

# --- Directories that refuse deletes -----------------------------------------
# A response that could be converted but not deleted would come again with
# every run: none is converted.
use_responses refusing 00FA0001.RSP "$FIRST" 00FA0002.RSP "$SECOND"
# Checks the run of case $1 in $BT refused, with nothing changed.
expect_refused() {
  expect_eq "$1: exit code" 1 "$rc"
  expect_eq "$1: last console line" "Scanning Directory: $SHOWN..... Unable to Delete Files in '$SHOWN' - Exit (1)" \
    "$(last_line)"
  expect_true "$1: the inbound as it was" diff -r "$RESPONSES" "$BT/inbound"
  expect_eq "$1: no message" "" "$(netmail_entries "$BT/netmail")"
}
for argument in "" /P; do
  if ((${#NOBODY[@]})); then
    make_tree refusing
    chown nobody "$BT/netmail"
    chmod 555 "$BT/inbound"
    run_command "$BT" timeout 30 "${NOBODY[@]}" "$VORQUELIN" inbound $argument
    expect_refused "root's inbound of mode 0555, run as nobody${argument:+ $argument}"
  else
    skip "a read-only inbound${argument:+ $argument}" "$NOBODY_MISSING"
  fi
  make_tree immutable
  if chattr +i "$BT/inbound" 2>/dev/null; then
    run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument
    chattr -i "$BT/inbound"
    expect_refused "immutable inbound${argument:+ $argument}"
  else
    skip "an immutable inbound${argument:+ $argument}" "chattr +i refused here"
  fi
done

# --- A response another process has open ----------------------------------
# Open for writing it may still be growing, open for reading it may be on
# its way out: the run stops at it, before its message, and leaves the
# later ones too. Once it is closed, a run converts them.
use_responses busy 00FA0001.RSP "$FIRST" 00FA0002.RSP "$SECOND" 00FA0003.RSP "$THIRD"
for argument in "" /P; do
  mode=$(mode_of "$argument")
  expect_bodies "$mode"
  for opening in writing reading; do
    label="00FA0002.RSP open for $opening${argument:+ $argument}"
    make_tree busy
    file=$BT/inbound/00FA0002.RSP
    if [ "$opening" == writing ]; then
      (exec 7>>"$file" && exec sleep 60) &
    else
      (exec 7<"$file" && exec sleep 60) &
    fi
    holder=$!
    for ((i = 0; i < 500; i++)); do
      [ "$(readlink "/proc/$holder/fd/7")" == "$file" ] && break
      sleep 0.01
    done
    run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument
    kill "$holder"
    wait "$holder" 2>/dev/null
    expect_eq "$label: exit code" 1 "$rc"
    expect_eq "$label: last console line" "Fatal Error - Exit (1)" "$(last_line)"
    for name in 00FA0002.RSP 00FA0003.RSP; do
      expect_true "$label: $name stays unchanged" cmp -s "$RESPONSES/$name" "$BT/inbound/$name"
    done
    expect_eq "$label: 00FA0001.RSP converted and gone" "1|" \
      "$(count_of "$BT" "$mode" "$FIRST")|$(find "$BT/inbound" -name 00FA0001.RSP)"
    run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument
    expect_eq "$label: once closed, exit code" 0 "$rc"
    check_all_delivered "$label: once closed" "$BT" "$mode" 1
  done
done

# --- A response opened while it is converted -------------------------------
# The run is held with the response open and leased, under its claim: in
# packet mode asleep on the lock of the packet's temporary, which the test
# takes while strace holds the run at that lock; a stored message has no
# named temporary, and the run is held by strace at its first sync.
# Another process opening the response breaks the lease: it gets the file
# at once, or as soon as strace lets the run go, not after the kernel's
# lease-break time (45 s); the response then goes back to its name and
# stays, its message too.
use_responses opened 00FA0C1B.RSP "$FIRST"
for argument in "" /P; do
  mode=$(mode_of "$argument")
  label="response opened while converted${argument:+ $argument}"
  make_tree opened
  if [ -n "$argument" ]; then
    find_call "$BT" 'flock\(.*/\.vq-[0-9]+-[0-9]+\.tmp>, LOCK_EX\)' inbound $argument
  else
    find_call "$BT" '^(fdatasync|io_uring_enter)\(' inbound
  fi
  make_tree opened
  start_held "$BT" inbound $argument
  if wait_in t; then
    if [ -n "$argument" ]; then
      temporary=("$BT"/inbound/.vq-*.tmp)
      (exec 8<"${temporary[0]}" && flock -x 8 && : >"$ROOT/locked" && exec sleep 60) &
      locker=$!
      for ((i = 0; i < 500; i++)); do
        [ -e "$ROOT/locked" ] && break
        sleep 0.01
      done
      rm -f "$ROOT/locked"
      expect_true "$label: the run waits on its temporary's lock" wait_in S
    fi
    claim=("$BT"/inbound/.vq-claim-*.00FA0C1B.RSP)
    timeout 10 cat "${claim[0]}" >/dev/null
    expect_eq "$label: the open returns at once (124: it waited for the lease)" 0 "$?"
    if [ -n "$argument" ]; then
      kill "$locker"
      wait "$locker" 2>/dev/null
    fi
  else
    fail "$label: the run was not held at ${CALL:-the call} #$WHEN"
  fi
  end_held
  expect_eq "$label: exit code" 0 "$rc"
  expect_true "$label: the response stays, unchanged" cmp -s "$RESPONSES/00FA0C1B.RSP" "$BT/inbound/00FA0C1B.RSP"
  expect_eq "$label: its message" 1 "$(count_of "$BT" "$mode" "$FIRST")"
  expect_eq "$label: no half message" "" "$MALFORMED"
done

# --- A lease whose signal the launcher blocked -----------------------------
# A blocked signal mask is inherited: the run unblocks the lease's signal
# at start, so that an opener is let in at once; with that undone (strace
# answers the unblocking for the kernel), the break is still asked of the
# kernel before the delete, and the opener waits only for the run. Either
# way what the opener appended is still in the inbound, never in no
# message and no file.
use_responses blocked 00FA0C1B.RSP "$FIRST"
ADDED=$'Try FILES.\r\n'
BLOCKING=("$PYTHON" -S -c 'import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGIO])
os.execvp(sys.argv[1], sys.argv[1:])')
for unblocked in yes no; do
  label="SIGIO blocked by the launcher, unblocked by the run: $unblocked"
  make_tree blocked
  find_call "$BT" '^(fdatasync|io_uring_enter)\(' inbound
  make_tree blocked
  calls=$CALL
  undo=()
  if [ "$unblocked" == no ]; then
    calls+=,rt_sigprocmask
    undo=(-e 'inject=rt_sigprocmask:retval=0:when=1')
  fi
  (cd "$BT" && exec timeout 60 "${BLOCKING[@]}" strace -f -qq --seccomp-bpf -o /dev/null -e trace="$calls" \
    ${undo[@]+"${undo[@]}"} -e inject="$CALL":delay_enter=1000000:when="$WHEN" "$VORQUELIN" inbound \
    >"$ROOT/held.out" 2>/dev/null) &
  RUNNER=$!
  if wait_in t; then
    program=$(children_of "$(children_of "$RUNNER")")
    mask=$(awk '$1 == "SigBlk:" { print $2 }' "/proc/$program/status")
    state=yes
    (((0x$mask >> ($(kill -l IO) - 1)) & 1)) && state=no
    expect_eq "$label: SIGIO unblocked in the run" "$unblocked" "$state"
    claim=("$BT"/inbound/.vq-claim-*.00FA0C1B.RSP)
    timeout 30 sh -c 'printf "%s" "$1" >>"$2"' sh "$ADDED" "${claim[0]}"
    expect_eq "$label: the append is made" 0 "$?"
  else
    fail "$label: the run was not held at ${CALL:-the call} #$WHEN"
  fi
  end_held
  expect_eq "$label: exit code" 0 "$rc"
  expect_eq "$label: the response stays, appended to" "$(hex_printf '%s' "$FIRST$ADDED")" \
    "$(hex_of "$BT/inbound/00FA0C1B.RSP")"
  expect_eq "$label: the message of the text read" 1 "$(count_of "$BT" stored "$FIRST")"
done

# --- A response rewritten or appended to while it is converted -------------
# Root's run may take a lease on root's response; nobody's run on root's
# response may not, as on a file system without leases, and only the
# checks of the file guard it.

# Sets BY for a run as $1 (root or nobody); false, with case $2 skipped,
# where this machine cannot make it.
run_as() {
  BY=()
  [ "$1" == root ] && return 0
  if ((${#NOBODY[@]} == 0)); then
    skip "$2" "$NOBODY_MISSING"
    return 1
  fi
  BY=(-u nobody)
}

# make_tree $1; for a run as nobody ($2) the directories are nobody's and
# root's responses open to all.
make_tree_for() {
  make_tree "$1"
  if [ "$2" == nobody ]; then
    chown nobody "$BT/inbound" "$BT/netmail"
    chmod 666 "$BT"/inbound/*
  fi
}

# Rewritten with the same size and its modification time put back while
# the run syncs its message: the change time shows it even without a
# lease. The response stays with its new text, which the next run converts.
REWRITTEN=$'Sorry, FILES.ARJ is not available here.\r\n'
use_responses rewritten 00FA0C1B.RSP "$FIRST"
for who in root nobody; do
  label="response rewritten, mtime put back, run as $who"
  run_as "$who" "$label" || continue
  make_tree_for rewritten "$who"
  find_call "$BT" '^(fdatasync|io_uring_enter)\(' inbound
  make_tree_for rewritten "$who"
  response=$BT/inbound/00FA0C1B.RSP
  cp -p "$response" "$ROOT/saved"
  start_held "$BT" inbound
  rewriter=''
  if wait_in t; then
    (printf '%s' "$REWRITTEN" >"$response" && touch -r "$ROOT/saved" "$response") &
    rewriter=$!
  else
    fail "$label: the run was not held at ${CALL:-the call} #$WHEN"
  fi
  end_held
  [ -n "$rewriter" ] && wait "$rewriter"
  expect_eq "$label: exit code" 0 "$rc"
  expect_eq "$label: the response stays, with its new text and old mtime" "$(hex_printf '%s' "$REWRITTEN")|" \
    "$(hex_of "$response")|$(find "$response" -newer "$ROOT/saved"; find "$ROOT/saved" -newer "$response")"
  expect_eq "$label: the message of the text read" 1 "$(count_of "$BT" stored "$FIRST")"
  run_command "$BT" timeout 30 "$VORQUELIN" inbound
  expect_eq "$label: next run, exit code" 0 "$rc"
  expect_eq "$label: next run, the new text converted" 1 "$(count_of "$BT" stored "$REWRITTEN")"
  expect_true "$label: next run, the response gone" test ! -e "$response"
done

# Appended to while the run is held at the move of the response to its
# claim name, after its checks: by a mailer that writes as soon as it has
# the file open, and by one that writes a moment later (under a lease its
# open waits until the lease is let go). Every byte of the response at its
# end is in a message or still in the inbound.
MORE=$'Try FILES.\r\n'
use_responses appended 00FA0C1B.RSP "$FIRST"
for argument in "" /P; do
  mode=$(mode_of "$argument")
  for appending in "root|" "root|0.3" "nobody|"; do
    who=${appending%|*}
    pause=${appending#*|}
    label="appended while claimed${argument:+ $argument}, run as $who, written ${pause:-at once}${pause:+ s after the open}"
    run_as "$who" "$label" || continue
    make_tree_for appended "$who"
    find_call "$BT" '^renameat2\(.*"\.vq-claim-' inbound $argument
    make_tree_for appended "$who"
    response=$BT/inbound/00FA0C1B.RSP
    start_held "$BT" inbound $argument
    appender=''
    if wait_in t; then
      (exec 9>>"$response" && { [ -z "$pause" ] || sleep "$pause"; } && printf '%s' "$MORE" >&9) &
      appender=$!
    else
      fail "$label: the run was not held at ${CALL:-the call} #$WHEN"
    fi
    end_held
    [ -n "$appender" ] && wait "$appender"
    expect_eq "$label: exit code" 0 "$rc"
    kept=$(cat "$response" "$BT/inbound/.vq-claim-1.00FA0C1B.RSP" 2>/dev/null | hex_of -)
    whole=$(count_of "$BT" "$mode" "$FIRST$MORE")
    first=$(count_of "$BT" "$mode" "$FIRST")
    expect_true "$label: the appended text is kept (in the inbound: ${kept:-nothing}; messages of the text read: $first)" \
      test "$kept" == "$(hex_printf '%s' "$FIRST$MORE")" -o "$whole" -ge 1 -o \
      \( "$kept" == "$(hex_printf '%s' "$MORE")" -a "$first" -ge 1 \)
    expect_eq "$label: no half message" "" "$MALFORMED"
  done
done
BY=()

# --- Claims a killed run left -----------------------------------------------
# The next run puts a claim back and converts it. A claim whose name a new
# response has taken meanwhile must not cost either text: after three runs
# both are converted (twice at worst) and nothing is left.
use_responses claimed 00FA0C1B.RSP "$FIRST"
for argument in "" /P; do
  mode=$(mode_of "$argument")
  label="claim left${argument:+ $argument}"
  expect_bodies "$mode"
  BT=$ROOT/claimed
  rm -rf "$BT"
  make_mailer "$BT"
  cp "$RESPONSES/00FA0C1B.RSP" "$BT/inbound/.vq-claim-1.00FA0C1B.RSP"
  run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument
  expect_eq "$label: exit code" 0 "$rc"
  check_all_delivered "$label" "$BT" "$mode" 1

  label="claim whose name is taken${argument:+ $argument}"
  rm -rf "$BT"
  make_mailer "$BT"
  printf '%s' "$FIRST" >"$BT/inbound/.vq-claim-1.00FA0C1B.RSP"
  printf '%s' "$SECOND" >"$BT/inbound/00FA0C1B.RSP"
  for _ in 1 2 3; do run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument; done
  expect_eq "$label: the third run's exit code" 0 "$rc"
  for text in "$FIRST" "$SECOND"; do
    count=$(count_of "$BT" "$mode" "$text")
    expect_true "$label: $(printf %q "$text") converted once or twice, not $count times" test "$count" -ge 1 -a "$count" -le 2
  done
  expect_eq "$label: no half message" "" "$MALFORMED"
  expect_eq "$label: nothing left in the inbound${argument:+ but the packet}" "${argument:+$PACKET}" "$(ls -A "$BT/inbound")"
done
# A link under a claim's name (no run makes one) goes back to its name and
# is named and left there like any other link: its target is never read.
label="claim that is a link"
rm -rf "$BT"
make_mailer "$BT"
printf '%s' "$FIRST" >"$ROOT/claimed-target"
ln -s "$ROOT/claimed-target" "$BT/inbound/.vq-claim-1.00FA0C1B.RSP"
run_command "$BT" timeout 30 "$VORQUELIN" inbound 2>"$ROOT/claimed.err"
expect_eq "$label: exit code" 0 "$rc"
expect_eq "$label: named on standard error" \
  "vorquelin: inbound/00FA0C1B.RSP: a symbolic link, left where it is" "$(cat "$ROOT/claimed.err")"
expect_eq "$label: back under its name" "00FA0C1B.RSP" "$(ls -A "$BT/inbound")"
expect_eq "$label: no message" "" "$(ls -A "$BT/netmail" | grep -iv '^\.vq-')"

# --- A packet replaced while the run puts its own in place -------------------
# The run is held at the exchange of its packet with the existing one; a
# mailer session meanwhile moves another packet onto the name, over the
# existing packet or after a tosser took that away. Nothing of the arriving
# packet, of the tossed one or of the responses is lost, and a clean run
# then adds the responses to the arriving packet.
use_responses old-packet 00FA0009.RSP $'An earlier response.\r'
make_tree old-packet
run_command "$BT" timeout 30 "$VORQUELIN" inbound /P
cp "$BT/inbound/$PACKET" "$ROOT/old.pkt"
OTHER=$'Another session\'s message.\r'
use_responses other-packet 00FA000A.RSP "$OTHER"
make_tree other-packet
run_command "$BT" timeout 30 "$VORQUELIN" inbound /P
cp "$BT/inbound/$PACKET" "$ROOT/other.pkt"
use_responses replaced 00FA0001.RSP "$FIRST" 00FA0002.RSP "$SECOND"
expect_bodies packet
for how in "moved over it" "moved in after a tosser took it"; do
  label="packet $how while put in place"
  make_tree replaced
  cp "$ROOT/old.pkt" "$BT/inbound/$PACKET"
  find_call "$BT" '^renameat2\(.*RENAME_EXCHANGE' inbound /P
  make_tree replaced
  cp "$ROOT/old.pkt" "$BT/inbound/$PACKET"
  start_held "$BT" inbound /P
  if wait_in t; then
    [ "$how" != "moved over it" ] && mv "$BT/inbound/$PACKET" "$BT/tossed.pkt"
    cp "$ROOT/other.pkt" "$BT/arriving.pkt"
    mv "$BT/arriving.pkt" "$BT/inbound/$PACKET"
  else
    fail "$label: the run was not held at ${CALL:-the call} #$WHEN"
  fi
  end_held
  if [ "$rc" -eq 1 ]; then
    expect_eq "$label: last console line" "Unable to Write PKT file '$SHOWN/00fa0068.Pkt' - Exit (1)" "$(last_line)"
    expect_true "$label: the new packet unchanged" cmp -s "$ROOT/other.pkt" "$BT/inbound/$PACKET"
  else
    expect_eq "$label: exit code (0, or 1 for a refused packet)" 0 "$rc"
  fi
  check_nothing_lost "$label" "$BT"
  expect_eq "$label: the new packet's message kept" 1 "$(count_of "$BT" packet "$OTHER")"
  [ "$how" != "moved over it" ] &&
    expect_true "$label: the tossed packet unchanged" cmp -s "$ROOT/old.pkt" "$BT/tossed.pkt"
  EXTRA_BODIES=("$(text_digest packet "$OTHER")")
  run_command "$BT" timeout 30 "$VORQUELIN" inbound /P
  expect_eq "$label: clean run, exit code" 0 "$rc"
  check_all_delivered "$label: clean run" "$BT" packet 1
  EXTRA_BODIES=()
done

finish
