# MSGID serials of the built binary across runs: one run of 5 responses,
# one of 2 two seconds on, with the clock frozen and running, in both
# modes, never give one serial twice; two runs at once on two inbounds of
# one configuration neither; a state file that cannot be written keeps
# back the messages whose serials it would hold; a file that is not the
# state's own kind is never written; a run waits for another's state with
# nothing claimed, and says so first.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY
need_faketime

ROOT=$(cd "$WORK" && pwd -P)
starts_with() { [[ $1 == "$2"* ]]; }
ends_with() { [[ $1 == *"$2" ]]; }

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

# FAKETIME="1990-03-05 09:05:07" freezes the clock, "@1990-03-05 09:05:07
# x600" lets it run 600 times as fast, waits with it.
run_faked() {
  local when=$1 dir=$2
  shift 2
  run_command "$dir" at_clock "$when" timeout 60 "$VORQUELIN" "$@"
}
STRACE=0
command -v strace >/dev/null 2>&1 && strace -f -qq -o /dev/null true 2>/dev/null && STRACE=1

# --- A state file that cannot be written ------------------------------------
# The batch whose serials it would keep does not come out: its responses
# stay, and the next run gives none of its serials twice.
if ((STRACE)) && [ -n "$LIBFAKETIME" ]; then
  for argument in "" /P; do
    label="unwritable${argument:+, packet}"
    BT=$ROOT/unwritable${argument:+-packet}
    make_mailer "$BT" inbound
    add_responses "$BT/inbound" 2 1
    run_faked "1990-03-05 09:05:07" "$BT" inbound $argument
    add_responses "$BT/inbound" 1 3
    errors=$(cd "$BT" && at_clock "1990-03-05 09:05:07" strace -f -qq -o /dev/null \
      -P "$BT/netmail/.vq-msgid" -e trace=pwrite64 -e inject=pwrite64:error=EIO "$VORQUELIN" inbound $argument 2>&1 \
      >"$BT/out"; echo "rc=$?")
    expect_eq "$label: exit code" 1 "${errors##*rc=}"
    expect_true "$label: the fatal line" ends_with "$(cat "$BT/out"; printf .)" \
      "Unable to Write MSGID file '$(display_case "$BT/netmail")/.Vq-Msgid' - Exit (1)"$'\r\n.'
    expect_eq "$label: standard error" "vorquelin: $BT/netmail/.vq-msgid: Input/output error"$'\n' "${errors%rc=*}"
    expect_eq "$label: the response stays" 00000003.RSP "$(cd "$BT/inbound" && ls 00000003.RSP)"
    run_faked "1990-03-05 09:05:07" "$BT" inbound $argument
    expect_eq "$label: the next run's exit code" 0 "$rc"
    expect_distinct "$label" "$BT" 3
  done
else
  skip "a state file that cannot be written" "strace cannot trace here, or no libfaketime"
fi

# --- What the state file is --------------------------------------------------
# Made for its owner alone, with unnamed files and without; an older one
# open to others is narrowed. A file that is no regular file of one name
# is never written: the serials come from the clock, and the one line
# says why.
if [ -n "$LIBFAKETIME" ]; then
  for how in unnamed named older; do
    BT=$ROOT/mode-$how
    make_mailer "$BT" inbound
    add_responses "$BT/inbound" 1 1
    if [ "$how" == older ]; then
      printf '25F22BC0\n' >"$BT/netmail/.vq-msgid"
      chmod 644 "$BT/netmail/.vq-msgid"
    fi
    if [ "$how" != named ]; then
      run_faked "1990-03-05 09:05:07" "$BT" inbound
    elif ((STRACE)); then
      # The first unnamed open is the state's, counted in a run on a copy.
      make_mailer "$BT-counted" inbound
      add_responses "$BT-counted/inbound" 1 1
      (cd "$BT-counted" && at_clock "1990-03-05 09:05:07" strace -f -qq -o "$BT.trace" \
        -e trace=openat "$VORQUELIN" inbound >/dev/null 2>&1)
      first=$(grep -n O_TMPFILE "$BT.trace" | head -n 1 | cut -d: -f1)
      run_command "$BT" at_clock "1990-03-05 09:05:07" strace -f -qq -o /dev/null \
        -e trace=openat -e inject=openat:error=EOPNOTSUPP:when="${first:-1}" "$VORQUELIN" inbound
    else
      skip "a state made without unnamed files" "strace cannot trace here"
      continue
    fi
    expect_eq "$how: exit code" 0 "$rc"
    expect_eq "$how: the state's mode and text" "600 25F22BC3" \
      "$(stat -c %a "$BT/netmail/.vq-msgid") $(cat "$BT/netmail/.vq-msgid")"
  done

  n=0
  while IFS='|' read -r label plant why; do
    BT=$ROOT/refused-$((n++))
    make_mailer "$BT" inbound
    add_responses "$BT/inbound" 2 1
    printf '2A000000\n' >"$BT/other"
    chmod 644 "$BT/other"
    (cd "$BT/netmail" && eval "$plant")
    errors=$(cd "$BT" && LD_PRELOAD="$LIBFAKETIME" FAKETIME="1990-03-05 09:05:07" timeout 60 "$VORQUELIN" inbound \
      2>&1 >/dev/null)
    expect_eq "$label: standard error" "vorquelin: $BT/netmail/.vq-msgid: $why; MSGID serials from the clock alone" \
      "$errors"
    expect_eq "$label: the other file" "2A000000 644" "$(cat "$BT/other") $(stat -c %a "$BT/other")"
    expect_eq "$label: the serials" "25f22bc3 25f22bc4" "$(serials "$BT" | paste -sd' ')"
    expect_eq "$label: the responses" "" "$(ls "$BT/inbound")"
  done <<'EOF'
a hard link to another file|ln ../other .vq-msgid|a file with more than one link
a symbolic link to another file|ln -s ../other .vq-msgid|not a regular file
a FIFO|mkfifo .vq-msgid|not a regular file
a directory|mkdir .vq-msgid|not a regular file
EOF
else
  skip "what the state file is" "no libfaketime"
fi

# --- Another run holds the state -----------------------------------------------
# The banner and a line saying what the run waits for come before the
# wait, and no response is claimed meanwhile; let go, the run goes on
# above the holder's serials. Held for ever, the serials come from the
# clock after five minutes, here 0.5 s of a clock running 600 times as
# fast, and the holder is let go then.
if [ -n "$LIBFAKETIME" ] && command -v flock >/dev/null 2>&1; then
  for held in let-go for-ever; do
    BT=$ROOT/held-$held
    make_mailer "$BT" inbound
    add_responses "$BT/inbound" 1 1
    printf '25F22BC0\n' >"$BT/netmail/.vq-msgid"
    mkfifo "$BT/go"
    flock "$BT/netmail/.vq-msgid" sh -c 'echo held >"$1"; cat "$2" >/dev/null' - "$BT/held" "$BT/go" &
    holder=$!
    for ((i = 0; i < 200; i++)); do [ -s "$BT/held" ] && break; sleep 0.05; done
    clock="1990-03-05 09:05:07"
    [ "$held" == for-ever ] && clock="@$clock x600"
    (cd "$BT" && LD_PRELOAD="$LIBFAKETIME" FAKETIME="$clock" timeout 60 "$VORQUELIN" inbound >"$BT/out" 2>"$BT/err"
      echo $? >"$BT/rc") &
    runner=$!
    waiting="Waiting for another run's MSGID serials in '$(display_case "$BT/netmail")'"
    for ((i = 0; i < 200; i++)); do grep -qF "$waiting" "$BT/out" && break; sleep 0.05; done
    expect_true "held, $held: what the run shows before the wait" starts_with "$(cat "$BT/out"; printf .)" \
      "${BANNER}Scanning Directory: $(display_case "$BT/inbound")..... "$'\r\n'"$waiting"$'\r\n'
    if [ "$held" == let-go ]; then
      expect_eq "held, $held: the inbound while it waits" 00000001.RSP "$(ls -A "$BT/inbound")"
      : >"$BT/go"
      wait "$runner"
    else
      wait "$runner"
      : >"$BT/go"
    fi
    wait "$holder"
    expect_eq "held, $held: exit code" 0 "$(cat "$BT/rc")"
    expect_eq "held, $held: the inbound" "" "$(ls -A "$BT/inbound")"
    if [ "$held" == let-go ]; then
      expect_eq "held, $held: standard error" "" "$(cat "$BT/err")"
      expect_eq "held, $held: the serial" 25f22bc3 "$(serials "$BT")"
    else
      expect_eq "held, $held: standard error" \
        "vorquelin: $BT/netmail/.vq-msgid: locked by another run for 5 minutes; MSGID serials from the clock alone" \
        "$(cat "$BT/err")"
    fi
  done
else
  skip "another run holds the state" "no libfaketime or flock"
fi

finish
