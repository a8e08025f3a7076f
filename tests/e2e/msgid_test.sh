# MSGID serials of the built binary across runs: one run of 5 responses,
# one of 2 two seconds on, with the clock frozen and running, in both
# modes, never give one serial twice; two runs at once on two inbounds of
# one configuration neither; a state file that cannot be written costs one
# line on standard error, and the messages are written all the same.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY
need_faketime

ROOT=$(cd "$WORK" && pwd -P)

# A mailer $1 whose inbound directories are the further arguments, all of
# one configuration and one netmail directory.
make_mailer() {
  local bt=$1 inbound
  shift
  mkdir -p "$bt/netmail"
  for inbound in "$@"; do mkdir -p "$bt/$inbound"; done
  write_config "$bt/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $bt/netmail" "ADDRESS 2:250/104"
}

# $2 responses numbered from $3 into directory $1.
add_responses() {
  local i
  for ((i = $3; i < $3 + $2; i++)); do printf 'Response %d.\r\n' "$i" >"$1/$(printf '%08X' "$i").RSP"; done
}

# The MSGID serials of every message of mailer $1, one a line, in the
# order of the files and of the messages in a packet.
serials() {
  cat "$1"/netmail/*.msg "$1"/*/00fa0068.pkt 2>/dev/null | grep -ao $'\x01MSGID: 2:250/104 [0-9A-Fa-f]\{8\}\r' |
    sed 's/^.*104 //' | tr -d '\r'
}

# Checks that mailer $2 holds $3 messages, every serial its own.
expect_distinct() {
  local label=$1 all
  all=$(serials "$2")
  expect_eq "$label: messages" "$3" "$(grep -c . <<<"$all")"
  expect_eq "$label: serials given twice" "" "$(sort <<<"$all" | uniq -d | tr '\n' ' ')"
}

# --- Two runs 2 s apart: 5 responses, then 2 -------------------------------
for argument in "" /P; do
  mode=stored
  [ -n "$argument" ] && mode=packet
  for clock in frozen running; do
    label="$mode, $clock clock"
    BT=$ROOT/$mode-$clock
    make_mailer "$BT" inbound
    add_responses "$BT/inbound" 5 1
    # The running clock starts now, and 2 s on for the second run.
    if [ "$clock" == frozen ]; then
      run_at "1990-03-05 09:05:07" "$BT" inbound $argument
    else
      run_in "$BT" inbound $argument
    fi
    expect_eq "$label: first run exit code" 0 "$rc"
    add_responses "$BT/inbound" 2 6
    if [ "$clock" == frozen ]; then
      run_at "1990-03-05 09:05:09" "$BT" inbound $argument
    else
      run_command "$BT" at_clock "+2s" "$VORQUELIN" inbound $argument
    fi
    expect_eq "$label: second run exit code" 0 "$rc"
    expect_distinct "$label" "$BT" 7
    expect_eq "$label: the last serial kept" "$(serials "$BT" | tail -n 1 | tr a-f A-F)" "$(cat "$BT/netmail/.vq-msgid")"
  done
done

# --- Two runs at once on two inbounds of one configuration ------------------
for argument in "" /P; do
  label="two at once${argument:+, packet}"
  BT=$ROOT/parallel${argument:+-packet}
  make_mailer "$BT" secure insecure
  add_responses "$BT/secure" 100 1
  add_responses "$BT/insecure" 100 101
  mkfifo "$BT/start"
  clocked "1990-03-05 09:05:07"
  for inbound in secure insecure; do
    (cd "$BT" && : <start && timeout 120 "${CLOCKED[@]}" "$VORQUELIN" "$inbound" $argument \
      >/dev/null; echo $? >"$BT/rc-$inbound") &
  done
  sleep 0.2
  : >"$BT/start"
  wait
  for inbound in secure insecure; do expect_eq "$label: $inbound exit code" 0 "$(cat "$BT/rc-$inbound")"; done
  expect_distinct "$label" "$BT" 200
done

# --- A state file that cannot be written ------------------------------------
if command -v strace >/dev/null 2>&1 && strace -f -qq -o /dev/null true 2>/dev/null; then
  BT=$ROOT/unwritable
  make_mailer "$BT" inbound
  add_responses "$BT/inbound" 2 1
  errors=$(cd "$BT" && at_clock "1990-03-05 09:05:07" strace -f -qq -o /dev/null -P "$BT/netmail/.vq-msgid" \
    -e trace=write -e inject=write:error=EIO "$VORQUELIN" inbound 2>&1 >/dev/null)
  expect_eq "unwritable: the one line on standard error" \
    "vorquelin: $BT/netmail/.vq-msgid: Input/output error; MSGID serials from the clock alone" "$errors"
  expect_eq "unwritable: messages written, responses gone" "1.msg 2.msg" "$(cd "$BT/netmail" && echo *; ls "$BT/inbound")"
  expect_distinct "unwritable" "$BT" 2
else
  skip "a state file that cannot be written" "strace cannot trace here"
fi

finish
