# The command line and the run driver on real directories: usage, scan
# line results, path forms, names in any letter case, and a response file
# that cannot be deleted.
source "$(dirname "$0")/lib.sh" "$1"

USAGE=$'Syntax/Usage: Vorquelin [Inbound Directory] </P>\r\n\r\nInbound Directory is the directory where the RSP/BADREQ Files will be found.\r\n/P causes an Inbound Packet to be created, instead of a .MSG format Message.\r\n\r\nSquare brackets indicate mandatory info.  Angle brackets indicate optionals.\r\n'

# The subject field of a stored message, without its NUL padding.
subject_of() { head -c 144 "$1" | tail -c 72 | tr -d '\0'; }

ROOT=$(cd "$WORK" && pwd -P)

# --- Usage: no argument, or more than two ---------------------------------
make_mailer "$ROOT/bt" inbound netmail
BT=$ROOT/bt
run_in "$BT"
expect_eq "usage without arguments" "$BANNER$USAGE" "$out"
expect_eq "usage exit code" 0 "$rc"
run_in "$BT" inbound X Y
expect_eq "usage with three arguments" "$BANNER$USAGE" "$out"
expect_eq "usage exit code, three arguments" 0 "$rc"

# --- Empty directory, in every form an argument may take -----------------
mkdir -p "$ROOT/with blank/in"
while IFS='|' read -r argument directory; do
  run_in "$BT" "$argument"
  expect_eq "empty directory as '$argument'" \
    "${BANNER}Scanning Directory: $(display_case "$directory")..... No Files Found."$'\r\n' "$out"
  expect_eq "exit code for '$argument'" 0 "$rc"
done <<EOF
inbound|$BT/inbound
./inbound/|$BT/inbound
.\\inbound\\|$BT/inbound
..\\bt\\netmail\\..\\inbound|$BT/inbound
$BT/inbound|$BT/inbound
/../..$BT/./inbound|$BT/inbound
$ROOT/with blank/in|$ROOT/with blank/in
EOF

# --- Missing directory: a drive letter is only part of a relative name ---
while IFS='|' read -r argument directory; do
  run_in "$BT" "$argument"
  expect_eq "missing directory '$argument'" \
    "${BANNER}Scanning Directory: $(display_case "$directory")..... Invalid Directory."$'\r\n' "$out"
  expect_eq "exit code for missing '$argument'" 1 "$rc"
done <<EOF
missing|$BT/missing
C:\\bt\\inbound|$BT/C:/bt/inbound
$BT/Binkley.Cfg|$BT/Binkley.Cfg
EOF
expect_eq "nothing written for missing directories" "" "$(ls "$BT/netmail")"

# --- An inbound directory too long for its response paths -----------------
# 66 characters leave room for "/" and an 8.3 name in 79; one more is refused.
if [ ${#BT} -le 60 ]; then
  fits=$BT/$(head -c $((66 - ${#BT} - 1)) /dev/zero | tr '\0' 'd')
  long=${fits}e
  for dir in "$fits" "$long"; do
    mkdir -p "$dir"
    printf 'Sorry.\r\n' >"$dir/00FA0C1B.RSP"
  done
  run_in "$BT" "$fits"
  expect_eq "inbound directory of 66 characters: exit code" 0 "$rc"
  expect_eq "inbound directory of 66 characters: response converted" "" "$(ls "$fits")"
  run_in "$BT" "$long"
  expect_eq "inbound directory of 67 characters: refused" \
    "${BANNER}Inbound Directory too long '$(display_case "$long")' - Exit (1)"$'\r\n' "$out"
  expect_eq "inbound directory of 67 characters: exit code" 1 "$rc"
  expect_eq "inbound directory of 67 characters: response kept" "00FA0C1B.RSP" "$(ls "$long")"
  rm -f "$BT"/netmail/*
else
  skip "inbound directory too long" "scratch directory too deep"
fi

# --- Names in any case, in a current directory spelt in mixed case --------
MIXED=$ROOT/MiXeD/Bt
make_mailer "$MIXED" InBound NetMail
printf 'No such file.\r\n' >"$MIXED/InBound/00Fa0C1b.rSp"
printf 'Bad request.\r\n' >"$MIXED/InBound/BadReq.TxT"
mkdir "$MIXED/InBound/DIR.RSP"
printf 'Kept.\r\n' >"$MIXED/InBound/00fa0c1b.rsp.bak"
run_in "$MIXED" inbound
inbound=$(display_case "$MIXED/inbound")
netmail=$(display_case "$MIXED/netmail")
expect_eq "mixed-case names: console" \
  "${BANNER}Scanning Directory: $inbound..... "$'\r\n\r\n'"Creating $netmail/1.Msg from $inbound/00fa0c1b.Rsp"$'\r\n'"Creating $netmail/2.Msg from $inbound/Badreq.Txt"$'\r\n' \
  "$out"
expect_eq "mixed-case names: exit code" 0 "$rc"
expect_eq "messages created with lower-case names" "1.msg 2.msg" "$(cd "$MIXED/NetMail" && echo *)"
expect_eq "only responses removed" "00fa0c1b.rsp.bak DIR.RSP" "$(cd "$MIXED/InBound" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')"
expect_eq "requester read from a mixed-case name" \
  "File Request Response Template Returned by 250/3099" "$(subject_of "$MIXED/NetMail/1.msg")"
expect_eq "bad request subject" \
  "File Request Response Template Returned by FrontDoor" "$(subject_of "$MIXED/NetMail/2.msg")"

if strace -qq -o /dev/null true 2>/dev/null; then
  # --- Names spelt in any case are found without reading a directory again:
  # each directory is listed once per run (the netmail directory for its
  # highest number; the inbound for its responses and the claims an
  # earlier run left together), however many files they hold and messages
  # are written.
  BUSY=$ROOT/busy
  make_mailer "$BUSY" InBound NetMail
  for i in $(seq 1 200); do printf 'Old.\r\n' >"$BUSY/NetMail/Old$i.txt"; done
  for name in 0000000a.rSp 0000000B.Rsp 0000000C.RSP BadReq.Txt; do printf 'Text.\r\n' >"$BUSY/InBound/$name"; done
  trace=$WORK/busy.trace
  run_command "$BUSY" strace -qq -y -o "$trace" -e trace=getdents64 "$VORQUELIN" inbound
  expect_eq "busy directories: exit code" 0 "$rc"
  expect_eq "busy directories: messages" "1.msg 2.msg 3.msg 4.msg" "$(cd "$BUSY/NetMail" && echo [0-9]*)"
  # A listing ends with the call that returns 0.
  expect_eq "inbound directory listed once" 1 "$(grep -c "<$BUSY/InBound>.* = 0$" "$trace")"
  expect_eq "netmail directory listed once" 1 "$(grep -c "<$BUSY/NetMail>.* = 0$" "$trace")"

  # --- A response file that cannot be deleted ------------------------------
  STUCK=$ROOT/stuck
  make_mailer "$STUCK" inbound netmail
  printf 'First.\r\n' >"$STUCK/inbound/00000001.RSP"
  printf 'Second.\r\n' >"$STUCK/inbound/00000002.RSP"
  run_command "$STUCK" strace -f -qq -o /dev/null -e trace=unlink,unlinkat \
    -e inject=unlink,unlinkat:error=EACCES "$VORQUELIN" inbound
  inbound=$(display_case "$STUCK/inbound")
  netmail=$(display_case "$STUCK/netmail")
  # Both messages go into place together; no response can go, and the
  # first that could not is named.
  expect_eq "delete failure: console" \
    "${BANNER}Scanning Directory: $inbound..... "$'\r\n\r\n'"Creating $netmail/1.Msg from $inbound/00000001.Rsp"$'\r\n'"Creating $netmail/2.Msg from $inbound/00000002.Rsp"$'\r\n'"Unable to Delete Response file '$inbound/00000001.Rsp' - Exit (1)"$'\r\n' \
    "$out"
  expect_eq "delete failure: exit code" 1 "$rc"
  expect_eq "delete failure: both messages written" "1.msg 2.msg" "$(cd "$STUCK/netmail" && echo *)"
  expect_true "delete failure: the message holds the response" grep -q "First." "$STUCK/netmail/1.msg"
  expect_eq "delete failure: responses kept" "00000001.RSP 00000002.RSP" "$(cd "$STUCK/inbound" && echo *)"
else
  skip "directories listed once, delete failure" "strace cannot trace here"
fi

finish
