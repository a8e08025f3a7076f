# Stored messages written by the built binary on real directories: the
# exact bytes and console line of the typical event, and the numbering
# against existing messages spelt in any letter case or with a sign.
source "$(dirname "$0")/lib.sh" "$1"
export LC_ALL=C
unset BINKLEY
need_faketime

ROOT=$(cd "$WORK" && pwd -P)
SUBJECT="File Request Response Template Returned by 250/3099"
TAIL=$'\r--- Vorquelin v'"$VERSION"$' \r'

# $1 followed by NUL bytes up to $2 bytes.
nul_field() {
  printf '%s' "$1"
  head -c $(($2 - ${#1})) /dev/zero
}

# A stored message as written at 5 Mar 1990 09:05:07 for 2:250/104, to
# John Doe, with subject $1 and the body on standard input.
expected_message() {
  nul_field Vorquelin 36
  nul_field "John Doe" 36
  nul_field "$1" 72
  printf '05 Mar 90 09:05:07 \0'
  # times read, destination node, origin node, cost, origin net, destination net
  printf '\0\0\x68\0\x68\0\0\0\xfa\0\xfa\0'
  head -c 8 /dev/zero
  # reply-to, attribute 0x0101, next reply
  printf '\0\0\x01\x01\0\0'
  printf '\x01MSGID: 2:250/104 25f22bc3\r'
  cat
  printf '%s\0' "$TAIL"
}

# --- The typical event: 1, 2 and 7 there, the response becomes 8.msg -------
BT=$ROOT/bt
make_mailer "$BT"
for n in 1 2 7; do printf 'Old message %d\0' "$n" >"$BT/netmail/$n.msg"; done
body=$'Sorry, FILES.ZIP is not available here.\r\nTry FILES.\r\n'
printf '%s' "$body" >"$BT/inbound/00FA0C1B.RSP"
run_at "1990-03-05 09:05:07" "$BT" inbound
inbound=$(display_case "$BT/inbound")
expect_eq "typical event: console" \
  "${BANNER}Scanning Directory: $inbound..... "$'\r\n\r\n'"Creating $(display_case "$BT/netmail/8.msg") from $inbound/00fa0c1b.Rsp"$'\r\n' \
  "$out"
expect_eq "typical event: exit code" 0 "$rc"
expect_eq "typical event: response file gone" "" "$(ls "$BT/inbound")"
expect_eq "typical event: message created as 8.msg" "1.msg 2.msg 7.msg 8.msg" "$(cd "$BT/netmail" && echo *)"
expect_eq "typical event: bytes of 8.msg" \
  "$(printf '%s' "$body" | expected_message "$SUBJECT" | hex_of -)" "$(hex_of "$BT/netmail/8.msg")"
expect_eq "typical event: size of 8.msg" $((190 + 27 + ${#body} + 23)) "$(stat -c %s "$BT/netmail/8.msg")"
expect_eq "typical event: older messages untouched" "$(hex_printf 'Old message 7\0')" "$(hex_of "$BT/netmail/7.msg")"

# --- Existing messages counted in any letter case; every body byte but NUL kept
MIXED=$ROOT/mixed
make_mailer "$MIXED"
printf 'Twelve\0' >"$MIXED/netmail/12.MSG"
printf 'Thirteen\0' >"$MIXED/netmail/13.msg"
printf 'Notes\0' >"$MIXED/netmail/NOTES.Msg"
printf 'CR\rLF\nFF\xffNUL\0\0end' >"$MIXED/inbound/00FA0C1B.RSP"
run_at "1990-03-05 09:05:07" "$MIXED" inbound
expect_eq "any case: console" \
  "${BANNER}Scanning Directory: $(display_case "$MIXED/inbound")..... "$'\r\n\r\n'"Creating $(display_case "$MIXED/netmail/14.msg") from $(display_case "$MIXED/inbound/00fa0c1b.rsp")"$'\r\n' \
  "$out"
expect_eq "any case: exit code" 0 "$rc"
expect_eq "any case: 14.msg follows 12.MSG and 13.msg" "12.MSG 13.msg 14.msg NOTES.Msg" "$(cd "$MIXED/netmail" && echo *)"
expect_eq "any case: bytes of 14.msg, NULs of the body left out" \
  "$(printf 'CR\rLF\r\nFF\xffNULend' | expected_message "$SUBJECT" | hex_of -)" "$(hex_of "$MIXED/netmail/14.msg")"

# --- A sign before a number counts; a byte order mark hides no keyword ----
SIGNED=$ROOT/signed
make_mailer "$SIGNED"
{ printf '\xef\xbb\xbf'; cat "$SIGNED/Binkley.Cfg"; } >"$SIGNED/cfg" && mv "$SIGNED/cfg" "$SIGNED/Binkley.Cfg"
printf 'Seven\0' >"$SIGNED/netmail/+7.MSG"
printf 'Sorry.\r\n' >"$SIGNED/inbound/00FA0C1B.RSP"
run_at "1990-03-05 09:05:07" "$SIGNED" inbound
expect_eq "signed: exit code" 0 "$rc"
expect_eq "signed: 8.msg follows +7.MSG" "+7.MSG 8.msg" "$(cd "$SIGNED/netmail" && echo *)"
expect_eq "signed: bytes of 8.msg, to the sysop named after the byte order mark" \
  "$(printf 'Sorry.\r\n' | expected_message "$SUBJECT" | hex_of -)" "$(hex_of "$SIGNED/netmail/8.msg")"

finish
