# What the built binary writes, read by a real tosser, CrashMail II: its
# inbound packet tossed into a netmail area (a new packet, then the same
# packet after a second run appended to it), its stored messages exported
# by CrashMail acting as the neighbour 2:250/105, and a response whose lines
# end in LF alone.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/crashmail.sh"
export LC_ALL=C
unset BINKLEY

need_commands crashmail python3
need_faketime

ROOT=$(cd "$WORK" && pwd -P)
FTN="python3 $(dirname "$0")/ftn.py"
SUBJECT="File Request Response Template Returned by"

# Response files of a mail session: name|subject of its message. Their
# contents are made below and kept in $ROOT/responses.
FIRST_SESSION="00FA0001.RS0|$SUBJECT 250/1
00FA0002.RSP|$SUBJECT 250/2
00FA0003.RSP|$SUBJECT 250/3
00FA0004.RSP|$SUBJECT 250/4
00FA0C1B.RSP|$SUBJECT 250/3099
BADREQ.TXT|$SUBJECT FrontDoor"
SECOND_SESSION="00FA0005.RSP|$SUBJECT 250/5
BADREQ.TXT|$SUBJECT FrontDoor"

mkdir -p "$ROOT/responses/1" "$ROOT/responses/2"
: >"$ROOT/responses/1/00FA0001.RS0"
for i in $(seq 1 600); do printf 'FILE%04d.ZIP  A file of the long file list, number %d.\r' "$i" "$i"; done \
  >"$ROOT/responses/1/00FA0002.RSP"
printf 'FILES.BBS\r\nREADME.TXT\r\n' >"$ROOT/responses/1/00FA0003.RSP"
printf 'Before\0the NULs\0\0and after them.\r' >"$ROOT/responses/1/00FA0004.RSP"
printf 'Sorry, FILES.ZIP is not available here.\r' >"$ROOT/responses/1/00FA0C1B.RSP"
printf 'No such magic name: NODELIST.\r' >"$ROOT/responses/1/BADREQ.TXT"
printf 'Second session.\r\nNothing found.\r\n' >"$ROOT/responses/2/00FA0005.RSP"
printf 'Another bad request.\r' >"$ROOT/responses/2/BADREQ.TXT"
expect_true "one response over 15,360 bytes" test "$(stat -c %s "$ROOT/responses/1/00FA0002.RSP")" -gt 15360

# A mailer directory $1 with the responses of session $2.
session_mailer() {
  make_mailer "$1"
  cp "$ROOT/responses/$2"/* "$1/inbound/"
}

# The fields that ftn.py shows for the message of response $2 of session
# $1, with subject $3, MSGID serial $4 and tear line $5.
expected_fields() {
  printf 'from=Vorquelin\nto=John Doe\nsubject=%s\norig=250/104\ndest=250/104\n' "$3"
  printf 'msgid=2:250/104 %s\nbody=' "$4"
  { tr -d '\0' <"$ROOT/responses/$1/$2"; printf '\r--- %s \r' "$5"; } | hex_of -
}

# Tosses a copy of packet $2 as CrashMail at 2:250/104 in directory $3 and
# checks that the messages of the sessions in table $4 (lines of
# "session|name|subject|serial") all land in the netmail area intact.
toss_and_check() {
  local label=$1 packet=$2 dir=$3 expected=$4 session name subject serial n=1 landed
  crashmail_setup "$dir" 2:250/104 "$dir/netmail"
  cp "$packet" "$dir/in/"
  run_crashmail "$label" "$dir" TOSS
  expect_true "$label: tossed as from 2:250/104" grep -q "Tossing $(basename "$packet") .* from 2:250/104.0 " "$dir/crashmail.log"
  expect_eq "$label: packet taken, not renamed .bad" "" "$(ls "$dir/in")"
  expect_eq "$label: nothing in the bad area" "" "$(ls "$dir/bad")"
  expect_eq "$label: every message in the netmail area" "$(wc -l <<<"$expected")" "$(ls "$dir/netmail" | wc -l)"
  # CrashMail numbers what it imports from 2.msg on, in packet order.
  while IFS='|' read -r session name subject serial; do
    n=$((n + 1))
    landed=$dir/netmail/$n.msg
    if [ ! -f "$landed" ]; then
      fail "$label: $n.msg missing"
      continue
    fi
    fields=$($FTN msg "$landed")
    expect_eq "$label: $n.msg fields and text" "$(expected_fields "$session" "$name" "$subject" "$serial" "Vorquelin(p) v$VERSION")" \
      "$(head -n 7 <<<"$fields")"
    expect_eq "$label: $n.msg only kludge is MSGID" "kludges=MSGID" "$(grep '^kludges=' <<<"$fields")"
    expect_eq "$label: $n.msg zones 2, not 8224" "zones=2 2" "$(grep '^zones=' <<<"$fields")"
  done <<<"$expected"
}

# --- Packets: a new packet, then the same packet appended to ---------------
BT=$ROOT/bt
session_mailer "$BT" 1
run_at "1990-03-05 09:05:07" "$BT" inbound /P
expect_eq "first session: exit code" 0 "$rc"
expect_eq "first session: only the packet left" "00fa0068.pkt" "$(ls "$BT/inbound")"
# Each message of a session takes the serial above the one before: the
# clock is frozen, and no two messages may share one.
with_serials() {
  local session=$1 serial=$2 line
  while IFS= read -r line; do
    printf '%s|%s|%08x\n' "$session" "$line" "$serial"
    serial=$((serial + 1))
  done <<<"$3"
}
first=$(with_serials 1 $((0x25f22bc3)) "$FIRST_SESSION")
toss_and_check "new packet" "$BT/inbound/00fa0068.pkt" "$ROOT/toss1" "$first"

session_mailer "$BT" 2
run_at "1990-03-05 09:06:10" "$BT" inbound /P
expect_eq "second session: exit code" 0 "$rc"
expect_eq "second session: only the packet left" "00fa0068.pkt" "$(ls "$BT/inbound")"
second=$(with_serials 2 $((0x25f22c02)) "$SECOND_SESSION")
toss_and_check "appended packet" "$BT/inbound/00fa0068.pkt" "$ROOT/toss2" "$first"$'\n'"$second"

# --- Stored messages, exported by the neighbour 2:250/105 ------------------
# CrashMail never exports 1.msg and marks what it exports as sent, so it
# reads a copy of the netmail directory, every number one higher.
ST=$ROOT/stored
session_mailer "$ST" 1
run_at "1990-03-05 09:05:07" "$ST" inbound
expect_eq "stored messages: exit code" 0 "$rc"
expect_eq "stored messages: written" "1.msg 2.msg 3.msg 4.msg 5.msg 6.msg" "$(cd "$ST/netmail" && echo *)"
SCAN=$ROOT/scan
crashmail_setup "$SCAN" 2:250/105 "$SCAN/netmail" 'ROUTE "*:*/*.*" "2:250/104" 2:250/105'
for n in 1 2 3 4 5 6; do cp "$ST/netmail/$n.msg" "$SCAN/netmail/$((n + 1)).msg"; done
run_crashmail "scan" "$SCAN" SCAN
outbound=$SCAN/out/00fa0068.out
if [ -f "$outbound" ]; then
  header=$($FTN packet "$outbound")
  expect_eq "scan: packet from the neighbour to 2:250/104, every message in it" \
    $'orig=2:250/105\ndest=2:250/104\nmessages=6\nend=0000' "$(grep -E '^(orig|dest|messages|end)=' <<<"$header")"
  n=0
  while IFS='|' read -r name subject; do
    n=$((n + 1))
    fields=$($FTN packed "$outbound" "$n")
    expect_eq "scan: message $n fields and text" \
      "$(expected_fields 1 "$name" "$subject" "$(printf '%08x' $((0x25f22bc3 + n - 1)))" "Vorquelin v$VERSION")" \
      "$(head -n 7 <<<"$fields")"
    expect_eq "scan: message $n kludges" "kludges=MSGID Via" "$(grep '^kludges=' <<<"$fields")"
  done <<<"$FIRST_SESSION"
else
  fail "scan: no outbound packet $outbound"
fi

# --- Lines ended by LF alone, as a Unix system writes them -----------------
# Each gets its CR: the tosser ends a line at CR, and would show one line.
UNIX=$ROOT/unix
mkdir -p "$UNIX/inbound" "$UNIX/netmail"
write_config "$UNIX/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $UNIX/netmail" "ADDRESS 2:250/104"
printf 'FILES.BBS is not here.\nTry:\n\nALLFILES.ZIP\n' >"$UNIX/inbound/00FA0C1B.RSP"
run_at "1990-03-05 09:05:07" "$UNIX" inbound /P
expect_eq "LF alone: exit code" 0 "$rc"
crashmail_setup "$UNIX/toss" 2:250/104 "$UNIX/toss/netmail"
cp "$UNIX/inbound/00fa0068.pkt" "$UNIX/toss/in/"
run_crashmail "LF alone: toss" "$UNIX/toss" TOSS
body=$($FTN msg "$UNIX/toss/netmail/2.msg" | grep '^body=')
expect_eq "LF alone: tossed body, every line ending in CR LF" \
  "body=$(printf 'FILES.BBS is not here.\r\nTry:\r\n\r\nALLFILES.ZIP\r\n\r--- Vorquelin(p) v%s \r' "$VERSION" | hex_of -)" \
  "$body"
# The lines a reader shows: the text cut at each CR, an LF after it ignored.
lines=$(python3 -c 'import sys; print("|".join(bytes.fromhex(sys.argv[1]).replace(b"\n", b"").decode().split("\r")))' \
  "${body#body=}")
expect_eq "LF alone: the lines as read" "FILES.BBS is not here.|Try:||ALLFILES.ZIP||--- Vorquelin(p) v$VERSION |" "$lines"

finish
