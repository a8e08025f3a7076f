# The Windows program under Wine on the same trees as the Linux program:
# drive letters, "\" and relative paths, both modes; its messages and
# packets byte for byte the Linux program's, but for the clock's fields.
# Usage: windows_test.sh vorquelin.exe linux-program hold-open.exe
source "$(dirname "$0")/lib.sh" "$1"
export LC_ALL=C
unset BINKLEY

need_commands wine python3
need_faketime
if [ ! -x "$2" ]; then
  echo "no Linux program $2 to compare with: skipped"
  exit 77
fi
LINUX=$(realpath "$2")
HOLD_OPEN=$(realpath "$3")
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine}

# Wine's Z: is "/"; its C: is the prefix's drive_c, where a tree of its
# own is removed with the scratch directory.
ROOT=$(cd "$WORK" && pwd -P)
DRIVE_C=$(cd "$WINEPREFIX/drive_c" && pwd -P)
CTREE=vq-e2e-$$
mkdir "$DRIVE_C/$CTREE"
trap 'rm -rf "$WORK" "$DRIVE_C/$CTREE"' EXIT

windows_path() { printf '%s' "${1//\//\\}"; }

# A mailer tree $1 for 2:250/104 whose Binkley.Cfg names the netmail
# directory $2, with the responses of the cases.
make_tree() {
  mkdir -p "$1/inbound" "$1/netmail"
  write_config "$1/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $2" "ADDRESS 2:250/104"
  for n in 1 2 7; do printf 'Old message %d\0' "$n" >"$1/netmail/$n.msg"; done
}

add_responses() {
  printf 'Sorry, FILES.ZIP is not available here.\r\nTry FILES.\r\n' >"$1/inbound/00FA0C1B.RSP"
  printf 'No such magic name.\r' >"$1/inbound/BADREQ.TXT"
  printf 'Long gone.\r\n\x1a' >"$1/inbound/0001000a.rs1"
}

# A file's bytes in hexadecimal, the fields the clock fills masked: the
# date-time of a stored message, the date words of a packet header and
# the date of each packed message, and every MSGID serial, the last one
# the MSGID state keeps included.
masked_hex() {
  python3 - "$1" <<'EOF'
import re
import sys

path = sys.argv[1]
data = bytearray(open(path, "rb").read())
if path.lower().endswith(".vq-msgid"):
    data = bytearray(re.sub(rb"^[0-9A-F]{8}\n$", b"########\n", bytes(data)))
elif path.lower().endswith(".msg") and len(data) >= 190:
    data[144:164] = b"#" * 20
elif path.lower().endswith(".pkt") and len(data) >= 58:
    data[4:16] = b"#" * 12
    at = 58
    while data[at:at + 2] == b"\x02\x00":
        data[at + 14:at + 34] = b"#" * 20
        at += 34
        for _ in range(4):  # to, from, subject, text
            at = data.index(b"\0", at) + 1
print(re.sub(rb"(\x01MSGID: [^ \r]+ )[0-9a-f]{8}", rb"\1########", bytes(data)).hex())
EOF
}

# What directory $1 holds, names in upper case, each with its masked
# bytes; hidden files (temporaries, the lock) count too.
contents() {
  local name
  for name in $(cd "$1" && LC_ALL=C ls -A | sort -f); do
    printf '%s %s\n' "${name^^}" "$(masked_hex "$1/$name")"
  done
}

# The Linux console $1 of a run, the Linux tree's prefix $2 made the
# Windows prefix $3 and "/" made "\", in $shown.
as_windows_console() {
  shown=${1//"$(display_case "$2")"/"$(display_case "$3")"}
  shown=${shown//\//\\}
}

# One case: $1 names it; the Windows tree is $2 (as Linux sees it) and
# $3 (as Windows names it); the Windows run is made from directory $4
# with the arguments after "--", the Linux one from its tree with
# "inbound" and the same mode.
compare_case() {
  local what=$1 wtree=$2 wprefix=$3 wdir=$4
  shift 5
  local ltree=$ROOT/linux/${wtree##*/}
  local lmode=()
  [ $# -gt 1 ] && lmode=("$2")
  if [ ! -d "$ltree" ]; then make_tree "$ltree" "$ltree/netmail"; fi
  add_responses "$ltree"
  run_command "$ltree" at_clock "1990-03-05 09:05:07" "$LINUX" inbound "${lmode[@]}"
  local lout=$out lrc=$rc
  run_command "$wdir" wine "$VORQUELIN" "$@"
  expect_eq "$what: exit code" "$lrc" "$rc"
  as_windows_console "$lout" "$ltree" "$wprefix"
  expect_eq "$what: console" "$shown" "$out"
  local dir
  for dir in inbound netmail; do
    expect_eq "$what: $dir" "$(contents "$ltree/$dir")" "$(contents "$wtree/$dir")"
  done
}

# --- Z: and a relative inbound directory, stored messages, then packets ---
ZT=$ROOT/windows/z
make_tree "$ZT" "$(windows_path "Z:$ZT/netmail")"
for mode in stored packet; do
  args=(inbound)
  [ $mode = packet ] && args+=(/P)
  # The second run of packet mode appends to the packet of the first.
  for round in first second; do
    add_responses "$ZT"
    compare_case "Z: $mode $round" "$ZT" "Z:$ZT" "$ZT" -- "${args[@]}"
  done
done

# --- C:, an absolute inbound directory, Binkley.Cfg found by BINKLEY -------
CT=$DRIVE_C/$CTREE/c
make_tree "$CT" "C:\\$CTREE\\c\\netmail"
add_responses "$CT"
export BINKLEY="C:\\$CTREE\\c\\"
mkdir -p "$ROOT/elsewhere"
compare_case "C: absolute" "$CT" "C:/$CTREE/c" "$ROOT/elsewhere" -- "C:\\$CTREE\\c\\inbound"
unset BINKLEY

# --- "\" from the current drive, and the drive's current directory ---------
ST=$DRIVE_C/$CTREE/s
make_tree "$ST" "C:/$CTREE/s/netmail"
add_responses "$ST"
compare_case "root-relative packet" "$ST" "C:/$CTREE/s" "$ST" -- "\\$CTREE\\s\\inbound" /P
add_responses "$ST"
compare_case "drive-relative stored" "$ST" "C:/$CTREE/s" "$ST" -- "C:inbound"

# --- A response another process is writing: the sharing violation is told
# in the words Linux gives the same event -----------------------------------
HT=$ROOT/windows/held
make_tree "$HT" netmail
printf 'Sorry, not here.\r\n' >"$HT/inbound/00FA0C1B.RSP"
mkfifo "$HT/hold"
# The writer holds the file open, for writing, until its input ends.
(cd "$HT" && timeout 120 wine cmd /c "more >>inbound\\00FA0C1B.RSP" <hold >/dev/null 2>&1) &
writer=$!
exec 7>"$HT/hold"
held=0
for _ in $(seq 600); do
  if ls -l /proc/[0-9]*/fd 2>/dev/null | grep -qF "$HT/inbound/00FA0C1B.RSP"; then
    held=1
    break
  fi
  sleep 0.1
done
expect_eq "held: the writer has the response open" 1 "$held"
run_command "$HT" bash -c 'wine "$1" inbound 2>held.err' - "$VORQUELIN"
exec 7>&-
wait "$writer"
expect_eq "held: exit code" 1 "$rc"
expect_true "held: the fatal line ends the console" test "${out: -24}" == $'Fatal Error - Exit (1)\r\n'
expect_eq "held: standard error" 'vorquelin: inbound\00FA0C1B.RSP: in use by another process' "$(cat "$HT/held.err")"
expect_eq "held: no message" "$(printf '%s\n' 1.msg 2.msg 7.msg)" "$(ls "$HT/netmail")"


# --- A reader of the C runtime holds a response: fopen shares no deletion,
# so the response is in use before a message is written, run after run,
# and converted once when the reader lets it go ------------------------------
RT=$ROOT/windows/reader
make_tree "$RT" netmail
printf 'Sorry, not here.\r\n' >"$RT/inbound/00FA0C1B.RSP"
mkfifo "$RT/hold"
(cd "$RT" && timeout 200 wine "$HOLD_OPEN" 'inbound\00FA0C1B.RSP' <hold >said 2>&1) &
reader=$!
exec 7>"$RT/hold"
for _ in $(seq 600); do
  grep -q held "$RT/said" 2>/dev/null && break
  sleep 0.1
done
expect_eq "reader: it has the response open" held "$(tr -d '\r' <"$RT/said")"
in_use=0
for _ in $(seq 70); do
  run_command "$RT" bash -c 'timeout 60 wine "$1" inbound 2>reader.err' - "$VORQUELIN"
  if [ "$rc" = 1 ] && [ "${out: -24}" == $'Fatal Error - Exit (1)\r\n' ] &&
    [ "$(cat "$RT/reader.err")" = 'vorquelin: inbound\00FA0C1B.RSP: in use by another process' ]; then
    in_use=$((in_use + 1))
  fi
done
expect_eq "reader: each of 70 runs finds the response in use when it opens it" 70 "$in_use"
expect_eq "reader: no message while it is held" "$(printf '%s\n' 1.msg 2.msg 7.msg)" "$(ls "$RT/netmail")"
exec 7>&-
wait "$reader"
run_command "$RT" timeout 60 wine "$VORQUELIN" inbound
expect_eq "reader gone: exit code" 0 "$rc"
expect_eq "reader gone: one message" 1 "$(grep -l 'Sorry, not here' "$RT"/netmail/* | wc -l)"
expect_eq "reader gone: the response deleted, no claim left" "" "$(ls -A "$RT/inbound")"

# --- Responses that can never be taken: named like devices (made through
# a share from Linux; CONIN$ and CONOUT$ would open the console) and one
# with the read-only attribute. Each is left where it is with a line on
# standard error, the devices never opened, and the responses after them
# converted, run after run; the Linux program converts the devices, as
# they are ordinary names there ---------------------------------------------
DT=$ROOT/windows/devices
LT=$ROOT/linux/devices
devices=(AUX.RSP COM1.RS0 'CONIN$.RSP' 'CONOUT$.RSP' NUL.RSP con.rsp lpt9.rsp)
for tree in "$DT" "$LT"; do
  make_tree "$tree" netmail
  for name in "${devices[@]}"; do printf 'Named %s.\r\n' "$name" >"$tree/inbound/$name"; done
done
# Wine gives a file without write permission the read-only attribute.
printf 'Read-only.\r\n' >"$DT/inbound/00000002.RSP"
chmod a-w "$DT/inbound/00000002.RSP"
expect_eq "read-only: the attribute set" R \
  "$(cd "$DT" && wine cmd /c attrib 'inbound\00000002.RSP' 2>/dev/null | tr -d '\r' | cut -c1-10 | tr -dc R)"
told=$( (
  for name in "${devices[@]}"; do printf 'vorquelin: inbound\\%s: a device name, left where it is\n' "$name"; done
  printf 'vorquelin: inbound\\00000002.RSP: cannot be opened for reading and writing (Permission denied), left where it is\n'
) | LC_ALL=C sort)
for round in 1 2 3; do
  add_responses "$DT"
  printf 'After the devices.\r\n' >"$DT/inbound/zz.rsp"
  run_command "$DT" bash -c 'timeout 60 wine "$1" inbound 2>devices.err' - "$VORQUELIN"
  expect_eq "devices $round: exit code" 0 "$rc"
  expect_eq "devices $round: standard error" "$told" "$(LC_ALL=C sort "$DT/devices.err")"
  expect_eq "devices $round: only they are left" "$(printf '%s\n' 00000002.RSP "${devices[@]}" | LC_ALL=C sort)" \
    "$(cd "$DT/inbound" && LC_ALL=C ls -A)"
done
expect_eq "devices: each other response once" 15 "$(ls "$DT/netmail" | wc -l)"
expect_eq "read-only: never converted" "" "$(grep -l 'Read-only' "$DT"/netmail/*)"
run_command "$LT" "$LINUX" inbound
expect_eq "devices on Linux: exit code" 0 "$rc"
expect_eq "devices on Linux: all converted" "" "$(ls -A "$LT/inbound")"
expect_eq "devices on Linux: their messages" 10 "$(ls "$LT/netmail" | wc -l)"

finish
