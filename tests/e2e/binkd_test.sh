# A real binkd session wired as examples/binkd sets it up: node 2:250/3099
# sends the response 00FA0C1B.RSP to node 2:250/104, whose exec runs the
# example's after-session script with throw-away paths: the built binary
# writes the inbound packet and CrashMail II tosses it into the netmail
# area. Both nodes listen on 127.0.0.1 only, on free ports.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

# A missing binkd or python3 skips the test, a missing tosser fails it:
# the tosser is part of the set-up it proves.
need_commands binkd python3
if ! command -v crashmail >/dev/null 2>&1; then
  echo "FAIL: crashmail is not installed (Debian package crashmail)" >&2
  exit 1
fi

ROOT=$(cd "$WORK" && pwd -P)
EXAMPLE=$(cd "$(dirname "$0")/../../examples/binkd" && pwd)
FTN="python3 $(dirname "$0")/ftn.py"
# The ports: free now, taken by the nodes a moment later.
read -r PORT_104 PORT_3099 < <(python3 -c '
import socket
held = [socket.socket() for _ in range(2)]
for s in held: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))')

# A binkd configuration for node $1 at $ROOT/$2 listening on port $3; any
# further arguments are extra lines.
binkd_node() {
  local address=$1 name=$2 dir=$ROOT/$2 port=$3
  shift 3
  mkdir -p "$dir/inb" "$dir/outb"
  {
    printf 'domain fidonet %s/outb 2\naddress %s@fidonet\n' "$dir" "$address"
    printf 'sysname "%s"\nlocation "Test"\nsysop "John Doe"\nnodeinfo TCP,BINKP\n' "$name"
    printf 'iport %s\nbindaddr 127.0.0.1\ninbound %s/inb\ninbound-nonsecure %s/inb\n' "$port" "$dir" "$dir"
    printf 'log %s/binkd.log\nloglevel 4\nconlog 0\npid-file %s/binkd.pid\ntry 1\nhold 0\n' "$dir" "$dir"
    printf '%s\n' "$@"
  } >"$dir/binkd.cfg"
}

# Node 104: the example's exec line with the script from the source tree,
# its Binkley.Cfg and CrashMail set-up in throw-away directories.
N104=$ROOT/n104
binkd_node 2:250/104 n104 "$PORT_104" 'rename-style extenstion' \
  "exec \"$EXAMPLE/after-session\" $(sed -n 's/^exec "[^"]*" //p' "$EXAMPLE/binkd.cfg")"
mkdir -p "$N104/etc" "$N104/netmail" "$N104/cm/out" "$N104/cm/tmp" "$N104/cm/bad"
write_config "$N104/etc/Binkley.Cfg" "SYSOP John Doe" "ADDRESS 2:250/104" "NETMAIL $N104/netmail"
{
  printf 'SYSOP "John Doe"\nLOGFILE "%s/cm/crashmail.log"\nLOGLEVEL 6\n' "$N104"
  printf 'DUPEFILE "%s/cm/dupes" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\nSTATSFILE "%s/cm/stats"\n' "$N104" "$N104"
  printf 'INBOUND "%s/inb"\nOUTBOUND "%s/cm/out"\nTEMPDIR "%s/cm/tmp"\n' "$N104" "$N104" "$N104"
  printf 'CREATEPKTDIR "%s/cm/tmp"\nPACKETDIR "%s/cm/out"\nAKA 2:250/104\n' "$N104" "$N104"
  printf 'NETMAIL "NETMAIL" 2:250/104 MSG "%s/netmail"\nAREA "BAD" 2:250/104 MSG "%s/cm/bad"\n' "$N104" "$N104"
} >"$N104/cm/crashmail.prefs"

# Node 3099 holds the response for 104 in its outbound, sent once.
N3099=$ROOT/n3099
binkd_node 2:250/3099 n3099 "$PORT_3099" "node 2:250/104@fidonet 127.0.0.1:$PORT_104 -"
mkdir -p "$ROOT/files"
printf 'Sorry, FILES.ZIP is not available here.\r\nTry ALLFILES.ZIP instead.\r\n' >"$ROOT/files/00FA0C1B.RSP"
cp "$ROOT/files/00FA0C1B.RSP" "$ROOT/sent.rsp"
printf '^%s\n' "$ROOT/files/00FA0C1B.RSP" >"$N3099/outb/00fa0068.flo"

# The script's paths, as the sysop would set them in it.
export VORQUELIN BINKLEY=$N104/etc/ FTN_INBOUND=$N104/inb FTN_LOG=$N104/vorquelin.log
export TOSSER="crashmail SETTINGS $N104/cm/crashmail.prefs TOSS"

timeout 60 binkd -s "$N104/binkd.cfg" >"$N104/console" 2>&1 &
server=$!
stop_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
}
trap 'stop_server; rm -rf "$WORK"' EXIT

# The server is up once it listens; the client polls 104 once and quits.
for _ in $(seq 100); do
  grep -q "servmgr listen" "$N104/binkd.log" 2>/dev/null && break
  sleep 0.1
done
(cd "$ROOT" && timeout 60 binkd -p -P 2:250/104 "$N3099/binkd.cfg" >"$N3099/console" 2>&1)
expect_eq "3099: client exit code" 0 $?
expect_true "3099: the response sent" grep -q "sent: .*00FA0C1B.RSP" "$N3099/binkd.log"

# The script ends after the tosser: wait for its last line, for a bounded time.
for _ in $(seq 300); do
  grep -q "tosser exit code" "$FTN_LOG" 2>/dev/null && break
  sleep 0.1
done
# Before the server is stopped, which it logs as an error. binkd marks an
# error "!" and a warning "?"; CrashMail a system error "!" and a tossing
# error "%".
for log in "$N104/binkd.log" "$N3099/binkd.log" "$N104/cm/crashmail.log"; do
  expect_eq "no error in ${log#"$ROOT"/}" "" "$(grep '^[!?%]' "$log")"
done
stop_server

expect_true "104: the response received" grep -q "rcvd: .*00FA0C1B.RSP" "$N104/binkd.log"
expect_eq "script: both steps ended well" $'vorquelin exit code 0\ntosser exit code 0' \
  "$(grep -o '\(vorquelin\|tosser\) exit code [0-9]*' "$FTN_LOG")"
expect_true "script: Vorquelin converted the response" grep -q "Adding: .*/00fa0c1b.Rsp" "$FTN_LOG"
expect_eq "104: inbound holds no response and no packet" "" "$(cd "$N104/inb" && ls | grep -i '\.\(rs.\?\|pkt\)$')"
messages=("$N104"/netmail/*.msg)
expect_eq "104: one message in the netmail area" 1 "${#messages[@]}"
if [ -f "${messages[0]}" ]; then
  fields=$($FTN msg "${messages[0]}")
  expect_eq "104: the message's names, subject and text" \
    "$(printf 'from=Vorquelin\nto=John Doe\nsubject=File Request Response Template Returned by 250/3099\n')"$'\n'"body=$(
      { cat "$ROOT/sent.rsp"; printf '\r--- Vorquelin(p) v%s \r' "$VERSION"; } | hex_of -)" \
    "$(grep -E '^(from|to|subject|body)=' <<<"$fields")"
fi

if [ "$failures" -ne 0 ]; then
  for log in "$N104/binkd.log" "$N3099/binkd.log" "$FTN_LOG" "$N104/cm/crashmail.log"; do
    printf '== %s\n' "$log" >&2
    cat "$log" >&2
  done
fi
finish
