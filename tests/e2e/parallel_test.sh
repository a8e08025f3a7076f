# Runs at the same time on one inbound directory: three runs started
# together on 200 responses, several rounds per mode, convert each response
# exactly once (and CrashMail tosses every message of the packet); a run
# that finds the inbound locked says it waits and then does its work, and
# gives up after 5 minutes (sped up with libfaketime, the clock's date as
# it is and past 2262), leaving everything;
# two mailers' runs into one netmail directory number their messages apart.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

need_commands flock
source "$(dirname "$0")/delivery.sh"
source "$(dirname "$0")/crashmail.sh"

ROOT=$(cd "$WORK" && pwd -P)
ROUNDS=5

RESPONSES=$ROOT/responses
mkdir -p "$RESPONSES"
for i in $(seq 1 200); do
  printf 'Response %d: FILE%04d.ZIP is not available here.\r\n' "$i" "$i" >"$RESPONSES/$(printf '%08X' "$i").RSP"
done

# --- Three runs at once --------------------------------------------------
toss=1
if ! command -v crashmail >/dev/null 2>&1; then
  toss=0
  skip "three runs at once: CrashMail tosses the packet" "crashmail is not installed"
fi
for argument in "" /P; do
  mode=stored
  [ -n "$argument" ] && mode=packet
  expect_bodies "$mode"
  for round in $(seq 1 "$ROUNDS"); do
    label="$mode, round $round"
    BT=$ROOT/$mode$round
    make_mailer "$BT"
    cp "$RESPONSES"/* "$BT/inbound/"
    # The runs wait on a FIFO until all three can start at once.
    mkfifo "$BT/start"
    for run in 1 2 3; do
      (cd "$BT" && : <start && timeout 120 "$VORQUELIN" inbound $argument >"$BT/out$run"; echo $? >"$BT/rc$run") &
    done
    sleep 0.2
    : >"$BT/start"
    wait
    for run in 1 2 3; do expect_eq "$label: run $run exit code" 0 "$(cat "$BT/rc$run")"; done
    check_all_delivered "$label" "$BT" "$mode" 1
    if [ "$mode" == packet ] && ((toss)) && [ -f "$BT/inbound/$PACKET" ]; then
      TOSS=$BT/toss
      crashmail_setup "$TOSS" 2:250/104 "$TOSS/netmail"
      cp "$BT/inbound/$PACKET" "$TOSS/in/"
      run_crashmail "$label: toss" "$TOSS" TOSS
      expect_eq "$label: toss: packet taken, nothing bad" "" "$(cd "$TOSS" && echo in/* bad/*)"
      read_messages "$TOSS"
      wrong=''
      for name in "${!BODY_OF[@]}"; do
        [ "${COUNT[${BODY_OF[$name]}]:-0}" -eq 1 ] || wrong+="$name:${COUNT[${BODY_OF[$name]}]:-0} "
      done
      expect_eq "$label: toss: messages not once in the netmail area, with the count" "" "$wrong"
    fi
  done
done

# --- Two mailers' runs at once into one netmail directory ----------------
# Each holds its own inbound; they take numbers from the same directory,
# and a number the other took first makes a run take the next free one.
expect_bodies stored
for round in $(seq 1 "$ROUNDS"); do
  label="shared netmail, round $round"
  BT=$ROOT/shared$round
  mkdir -p "$BT/netmail" "$BT/a" "$BT/b"
  for side in a b; do
    write_config "$BT/$side/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $BT/netmail" "ADDRESS 2:250/104"
    mkdir -p "$BT/$side/inbound"
  done
  for file in "$RESPONSES"/*; do
    name=${file##*/}
    side=a
    (( 16#${name:0:8} % 2 )) && side=b
    cp "$file" "$BT/$side/inbound/"
  done
  mkfifo "$BT/start"
  for side in a b; do
    (cd "$BT/$side" && : <../start && timeout 120 "$VORQUELIN" inbound >"$BT/out$side"; echo $? >"$BT/rc$side") &
  done
  sleep 0.2
  : >"$BT/start"
  wait
  for side in a b; do
    expect_eq "$label: run $side exit code" 0 "$(cat "$BT/rc$side")"
    expect_eq "$label: inbound $side emptied" "" "$(ls -A "$BT/$side/inbound")"
  done
  read_messages "$BT"
  expect_eq "$label: no message half written" "" "$MALFORMED"
  wrong=''
  for name in "${!BODY_OF[@]}"; do
    [ "${COUNT[${BODY_OF[$name]}]:-0}" -eq 1 ] || wrong+="$name:${COUNT[${BODY_OF[$name]}]:-0} "
  done
  expect_eq "$label: messages not there once, with the count" "" "$wrong"
  expect_eq "$label: numbers 1 to 200, none replaced" "$(seq -s ' ' 1 200)" \
    "$(cd "$BT/netmail" && ls | sed 's/\.msg$//' | sort -n | tr '\n' ' ' | sed 's/ $//')"
  expect_eq "$label: no hidden file left" "" "$(hidden_in "$BT/netmail")"
done

# --- A run that finds the inbound locked ---------------------------------
BT=$ROOT/locked
make_mailer "$BT"
printf 'Sorry, FILES.ZIP is not available here.\r\n' >"$BT/inbound/00FA0C1B.RSP"
inbound=$(display_case "$BT/inbound")
# The line of a run that waits for the lock on inbound directory $1,
# without its CR LF.
waiting() { printf "Waiting for another run in '%s'" "$1"; }
# Another run holds the lock for 2 seconds; this one starts once it is held.
flock "$BT/inbound" sh -c ': >"$1"; sleep 2' sh "$ROOT/held" &
holder=$!
for i in $(seq 1 200); do [ -e "$ROOT/held" ] && break; sleep 0.05; done
run_command "$BT" timeout 60 "$VORQUELIN" inbound
wait "$holder"
expect_eq "locked inbound: console" \
  "${BANNER}$(waiting "$inbound")"$'\r\n'"Scanning Directory: $inbound..... "$'\r\n\r\n'"Creating $(display_case "$BT/netmail/1.msg") from $inbound/00fa0c1b.Rsp"$'\r\n' \
  "$out"
expect_eq "locked inbound: exit code" 0 "$rc"
expect_eq "locked inbound: response converted" "1.msg|" "$(ls "$BT/netmail")|$(ls "$BT/inbound")"

# --- Locked for longer than 5 minutes --------------------------------------
# The wait is timed by the monotonic clock, which libfaketime sets to its
# date too: a date past 2262 must not overflow it.
if [ -n "$LIBFAKETIME" ] && clocked '+0 x1000' && timeout 5 "${CLOCKED[@]}" sleep 60; then
  for clock in '+0 x1000' '@2400-01-01 00:00:00 x1000'; do
    for argument in "" /P; do
      label="locked for 5 minutes $argument, clock $clock"
      BT=$ROOT/stuck${argument#/}
      rm -rf "$BT"
      make_mailer "$BT"
      cp "$RESPONSES/00000001.RSP" "$RESPONSES/00000002.RSP" "$BT/inbound/"
      inbound=$(display_case "$BT/inbound")
      exec {lock}<"$BT/inbound"
      flock "$lock"
      clocked "$clock"
      run_command "$BT" timeout 60 "${CLOCKED[@]}" "$VORQUELIN" inbound $argument {lock}<&-
      exec {lock}<&-
      expect_eq "$label: console" \
        "${BANNER}$(waiting "$inbound")"$'\r\n'"Inbound Directory locked by another run '$inbound' - Exit (1)"$'\r\n' \
        "$out"
      expect_eq "$label: exit code" 1 "$rc"
      expect_eq "$label: every response in place, nothing written" \
        "00000001.RSP 00000002.RSP|" "$(cd "$BT/inbound" && echo *)|$(netmail_entries "$BT/netmail")"
    done
  done
else
  skip "locked for 5 minutes" "libfaketime is missing or does not speed up sleeps here"
fi

finish
