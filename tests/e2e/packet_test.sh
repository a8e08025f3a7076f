# Inbound packets written by the built binary on real directories: a new
# packet with "/P" and with "X" as the second argument, byte for byte, and
# a later run that appends to it.
source "$(dirname "$0")/lib.sh" "$1"
export LC_ALL=C
unset BINKLEY
need_faketime

ROOT=$(cd "$WORK" && pwd -P)
TAIL=$'\r--- Vorquelin(p) v'"$VERSION"$' \r'

# The packet header of 2:250/104 to itself at 5 Mar 1990 09:05:07.
expected_header() {
  # origin node, destination node, year 90, month 2 (March), day, hour, minute, second
  printf '\x68\0\x68\0\x5a\0\x02\0\x05\0\x09\0\x05\0\x07\0'
  # baud, packet type 2, origin net, destination net, product code, serial
  printf '\0\0\x02\0\xfa\0\xfa\0\x37\x02'
  printf '        '
  # origin zone, destination zone, then twenty bytes of zero fill
  printf '\x02\0\x02\0'
  head -c 20 /dev/zero
}

# A packed message from Vorquelin at 2:250/104 to John Doe there, dated $1
# (packet form) with MSGID serial $2 and subject $3; the body on standard input.
expected_packed() {
  printf '\x02\0\x68\0\x68\0\xfa\0\xfa\0\x01\0\0\0'
  printf '%s\0John Doe\0Vorquelin\0%s\0' "$1" "$3"
  printf '\x01MSGID: 2:250/104 %s\r' "$2"
  cat
  printf '%s\0' "$TAIL"
}

FIRST_BODY=$'Sorry, FILES.ZIP is not available here.\r\nTry FILES.\r\n'
FIRST_SUBJECT="File Request Response Template Returned by 250/3099"
SECOND_BODY=$'No such magic name.\r'
SECOND_SUBJECT="File Request Response Template Returned by FrontDoor"

for argument in /P X; do
  BT=$ROOT/bt${argument#/}
  make_mailer "$BT"
  inbound=$(display_case "$BT/inbound")
  packet=$BT/inbound/00fa0068.pkt

  # --- No packet yet: header, one packed message, end word -----------------
  printf '%s' "$FIRST_BODY" >"$BT/inbound/00FA0C1B.RSP"
  run_at "1990-03-05 09:05:07" "$BT" inbound "$argument"
  expect_eq "$argument new packet: console" \
    "${BANNER}Scanning Directory: $inbound..... "$'\r\n\r\n'"Creating:  $inbound/00fa0068.Pkt"$'\r\n'"  Adding:  $inbound/00fa0c1b.Rsp"$'\r\n' \
    "$out"
  expect_eq "$argument new packet: exit code" 0 "$rc"
  expect_eq "$argument new packet: only the packet is left" "00fa0068.pkt" "$(cd "$BT/inbound" && echo *)"
  expect_eq "$argument new packet: no stored message" "" "$(ls "$BT/netmail")"
  first=$(printf '%s' "$FIRST_BODY" | expected_packed "05 Mar 90  09:05:07" 25f22bc3 "$FIRST_SUBJECT" | hex_of -)
  expect_eq "$argument new packet: header" "$(expected_header | hex_of -)" "$(head -c 58 "$packet" | hex_of -)"
  expect_eq "$argument new packet: fill bytes 38 to 57 are zero" \
    "$(head -c 20 /dev/zero | hex_of -)" "$(head -c 58 "$packet" | tail -c 20 | hex_of -)"
  expect_eq "$argument new packet: bytes" "$(expected_header | hex_of -)${first}0000" "$(hex_of "$packet")"

  # --- A later run appends over the end word, header kept ------------------
  # (a BADREQ.TXT alone continues the scan line)
  before=$(stat -c %s "$packet")
  printf '%s' "$SECOND_BODY" >"$BT/inbound/BADREQ.TXT"
  run_at "1990-03-05 09:06:10" "$BT" inbound "$argument"
  expect_eq "$argument append: console" \
    "${BANNER}Scanning Directory: $inbound.....   Adding:  $inbound/Badreq.Txt"$'\r\n' "$out"
  expect_eq "$argument append: exit code" 0 "$rc"
  second=$(printf '%s' "$SECOND_BODY" | expected_packed "05 Mar 90  09:06:10" 25f22c02 "$SECOND_SUBJECT" | hex_of -)
  expect_eq "$argument append: grows by the packed message" $((before + ${#second} / 2)) "$(stat -c %s "$packet")"
  expect_eq "$argument append: bytes" "$(expected_header | hex_of -)${first}${second}0000" "$(hex_of "$packet")"
  expect_eq "$argument append: only the packet is left" "00fa0068.pkt" "$(cd "$BT/inbound" && echo *)"
done

finish
