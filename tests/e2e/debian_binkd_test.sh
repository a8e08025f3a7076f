# examples/binkd on Debian as shipped, run as Debian's binkd runs it. In
# private mount and PID namespaces whose /etc, /var and /usr are overlays
# on the machine's own (every change lands in the scratch directory and
# goes with it), the package built from this build tree is unpacked into
# /usr, the example installed from it as the README says, /etc made
# read-only, and binkd started as user ftn in "/" with the environment of
# its systemd unit. Node 2:250/3099 sends 00FA0C1B.RSP and BADREQ.TXT;
# their messages must reach CrashMail's netmail area in packet mode
# (through the packet and the script's toss) and, the script's mode line
# edited, in stored mode (written there by Vorquelin, no toss).
# Usage: debian_binkd_test.sh BINARY CPACK_CONFIG
set -u

if [ -z "${VORQUELIN_IN_NAMESPACE:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "not root: mount namespaces and user ftn need root: skipped"
    exit 77
  fi
  for command in unshare setpriv binkd crashmail dpkg-deb cpack python3 flock; do
    if ! command -v "$command" >/dev/null 2>&1; then
      echo "$command is not installed: skipped"
      exit 77
    fi
  done
  if ! unshare --mount --pid --fork true 2>/dev/null; then
    echo "unshare cannot make mount and PID namespaces here: skipped"
    exit 77
  fi
  # The PID namespace ends with this script: no binkd or toss outlives it.
  VORQUELIN_IN_NAMESPACE=1 exec timeout 120 unshare --mount --pid --fork --kill-child --mount-proc \
    --propagation private bash "$0" "$@"
fi

source "$(dirname "$0")/lib.sh" "$1"
CPACK_CONFIG=$2
unset BINKLEY
ROOT=$(cd "$WORK" && pwd -P)
FTN="python3 $(realpath "$(dirname "$0")")/ftn.py"
case $ROOT/ in
  /etc/* | /var/* | /usr/*)
    echo "the scratch directory $ROOT is under a directory the test overlays: skipped"
    exit 77
    ;;
esac

# The mounts made here, the last first, and the binkd of node 104.
mounted=()
server=''
stop_server() {
  [ -n "$server" ] || return 0
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=''
}
cleanup() {
  stop_server
  local dir
  for dir in ${mounted[@]+"${mounted[@]}"}; do umount -l "$dir"; done
  rm -rf "$WORK"
}
trap cleanup EXIT

debs=()
timeout 120 cpack --config "$CPACK_CONFIG" -B "$ROOT" >"$ROOT/cpack.log" 2>&1 && debs=("$ROOT"/vorquelin_*.deb)
if [ ! -f "${debs[0]:-}" ]; then
  cat "$ROOT/cpack.log" >&2
  fail "cpack made no package"
  finish
  exit
fi
dpkg-deb -x "${debs[0]}" "$ROOT/package"

for dir in /etc /var /usr; do
  mkdir -p "$ROOT/layers$dir/upper" "$ROOT/layers$dir/work"
  if ! mount -t overlay overlay -o "lowerdir=$dir,upperdir=$ROOT/layers$dir/upper,workdir=$ROOT/layers$dir/work" "$dir"; then
    echo "no overlay file system on $dir here: skipped"
    exit 77
  fi
  mounted=("$dir" ${mounted[@]+"${mounted[@]}"})
done

# The package, and user ftn and binkd's directories as Debian's binkd
# package and its systemd unit (StateDirectory=ftn) leave them, empty.
cp -a "$ROOT/package/usr/." /usr/
if ! getent passwd ftn >/dev/null; then
  if ! command -v useradd >/dev/null 2>&1; then
    echo "no user ftn, and no useradd to make one: skipped"
    exit 77
  fi
  useradd --system --user-group --home-dir /var/spool/ftn --no-create-home --shell /usr/sbin/nologin ftn
fi
rm -rf /var/spool/ftn /var/log/binkd /var/lib/ftn
install -d -o ftn -g ftn /var/spool/ftn /var/spool/ftn/inb /var/spool/ftn/outb /var/lib/ftn
install -d -o ftn -g adm -m 750 /var/log/binkd

# The example, installed as the README says.
EXAMPLE=/usr/share/doc/vorquelin/examples/binkd
install -d /etc/ftn /etc/binkd /etc/logrotate.d
install -m 644 "$EXAMPLE/Binkley.Cfg" /etc/ftn/Binkley.Cfg
install -m 755 "$EXAMPLE/after-session" /etc/binkd/vorquelin-after-session
install -m 644 "$EXAMPLE/logrotate" /etc/logrotate.d/vorquelin
install -o ftn -g ftn -m 644 "$EXAMPLE/crashmail.prefs" /var/lib/ftn/crashmail.prefs
install -d -o ftn -g ftn /var/spool/ftn/netmail /var/spool/ftn/bad /var/spool/ftn/tmp

# A probe ahead of CrashMail in the PATH of binkd's unit: it notes whether
# the inbound's lock is held as the toss starts (by the script that runs
# it, a lock on a new open of the directory then fails), and runs CrashMail.
LOCK_LOG=/var/lib/ftn/toss-lock.log
install -d /usr/local/bin
printf '#!/bin/sh\nif flock -n 8 8<%s; then echo free; else echo held; fi >>%s\nexec %s "$@"\n' \
  /var/spool/ftn/inb "$LOCK_LOG" "$(command -v crashmail)" >/usr/local/bin/crashmail
chmod 755 /usr/local/bin/crashmail

# The ports: free now, taken by the nodes a moment later.
read -r PORT_104 PORT_3099 < <(python3 -c '
import socket
held = [socket.socket() for _ in range(2)]
for s in held: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))')

# Node 104: Debian's own binkd.cfg with this system's address and sysop,
# listening on a free port of 127.0.0.1 only, without the two lines the
# README tells the sysop to delete (binkd warns about them at each start),
# and the example's lines added as the README says.
if [ ! -f /etc/binkd/binkd.cfg ]; then
  echo "binkd is installed without Debian's /etc/binkd/binkd.cfg: skipped"
  exit 77
fi
sed -i -e 's/^address .*/address 2:250\/104@fidonet/' -e 's/^sysop .*/sysop "John Doe"/' \
  -e "s/^sysname .*/&\\niport $PORT_104\\nbindaddr 127.0.0.1/" -e '/^domain pascalnet /d' -e '/^pid-file /d' \
  /etc/binkd/binkd.cfg
cat "$EXAMPLE/binkd.cfg" >>/etc/binkd/binkd.cfg
expect_eq "Debian's binkd.cfg: this system's lines" \
  $'address 2:250/104@fidonet\niport '"$PORT_104"$'\nbindaddr 127.0.0.1\nsysop "John Doe"' \
  "$(grep -E '^(address|sysop|iport|bindaddr) ' /etc/binkd/binkd.cfg)"
# Node 3099 sends from a throw-away directory, as root.
N3099=$ROOT/n3099
mkdir -p "$N3099/inb" "$N3099/outb" "$ROOT/files"
{
  printf 'domain fidonet %s/outb 2\naddress 2:250/3099@fidonet\n' "$N3099"
  printf 'sysname "n3099"\nlocation "Test"\nsysop "Jane Roe"\nnodeinfo TCP,BINKP\n'
  printf 'iport %s\nbindaddr 127.0.0.1\ninbound %s/inb\ninbound-nonsecure %s/inb\n' "$PORT_3099" "$N3099" "$N3099"
  printf 'log %s/binkd.log\nloglevel 4\nconlog 0\ntry 1\nhold 0\n' "$N3099"
  printf 'node 2:250/104@fidonet 127.0.0.1:%s -\n' "$PORT_104"
} >"$N3099/binkd.cfg"
# The texts, in the remote's own character set (CP437 here).
printf 'Sorry, FILES.ZIP is not available here.\r\nGr\x81\xe1e aus M\x81nchen.\r\n' >"$ROOT/files/00FA0C1B.RSP"
printf 'BADREQ: NODELIST.ZIP not found.\r\n' >"$ROOT/files/BADREQ.TXT"

mount --bind /etc /etc
mount -o remount,bind,ro /etc
mounted=(/etc ${mounted[@]+"${mounted[@]}"})

# User ftn with only the environment that binkd's systemd unit gives it;
# the commands run from "/".
AS_FTN=(env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin HOME=/var/spool/ftn LOGNAME=ftn USER=ftn
  SHELL=/bin/sh setpriv --reuid=ftn --regid=ftn --init-groups)

# binkd's command line of its systemd unit.
(cd / && exec "${AS_FTN[@]}" timeout 60 binkd /etc/binkd/binkd.cfg -q -C) >"$ROOT/binkd.console" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q "servmgr listen" /var/log/binkd/binkd 2>/dev/null && break
  sleep 0.1
done

SCRIPT_LOG=/var/log/binkd/vorquelin.log
# One session in mode $1 (the script's mode line set so, as the sysop
# edits it) whose messages carry tear line $2: the response and the
# BADREQ.TXT sent, their messages in the netmail area, nothing left.
session() {
  local mode=$1 tear=$2 file expected actual
  mount -o remount,bind,rw /etc
  sed -i "s/^: \"\${VORQUELIN_MODE:=[a-z]*}\"\$/: \"\${VORQUELIN_MODE:=$mode}\"/" /etc/binkd/vorquelin-after-session
  mount -o remount,bind,ro /etc
  expect_eq "$mode: the script's mode line" ": \"\${VORQUELIN_MODE:=$mode}\"" \
    "$(grep '^: "${VORQUELIN_MODE:=' /etc/binkd/vorquelin-after-session)"

  # Sent and kept, for the next session.
  printf '%s\n' "$ROOT/files/00FA0C1B.RSP" "$ROOT/files/BADREQ.TXT" >"$N3099/outb/00fa0068.flo"
  (cd "$ROOT" && timeout 60 binkd -p -P 2:250/104 "$N3099/binkd.cfg" >"$ROOT/n3099.console" 2>&1)
  expect_eq "$mode: 3099's exit code" 0 $?
  for file in 00FA0C1B.RSP BADREQ.TXT; do
    expect_true "$mode: 3099 sent $file" grep -q "sent: .*$file" "$N3099/binkd.log"
  done
  # The script's last line, for a bounded time.
  for _ in $(seq 300); do
    grep -q "tosser exit code\|no toss" "$SCRIPT_LOG" 2>/dev/null && break
    sleep 0.1
  done

  # binkd marks its errors and warnings "!" and "?"; CrashMail its errors
  # "!", "?" or "%" (a system call's), in its log and on its console, which
  # the script's log holds.
  for file in /var/log/binkd/binkd "$N3099/binkd.log" /var/log/binkd/crashmail.log "$SCRIPT_LOG"; do
    expect_eq "$mode: no error in $file" "" "$(grep '^[!?%]' "$file" 2>/dev/null)"
  done
  if [ "$mode" = packet ]; then
    expect_eq "$mode: both steps ended well" $'vorquelin exit code 0\ntosser exit code 0' \
      "$(grep -o '\(vorquelin\|tosser\) exit code [0-9]*' "$SCRIPT_LOG")"
    expect_eq "$mode: the toss held the inbound's lock" held "$(cat "$LOCK_LOG" 2>/dev/null)"
  else
    expect_eq "$mode: Vorquelin ended well, no toss" "vorquelin exit code 0; stored messages, no toss" \
      "$(grep -o 'vorquelin exit code.*' "$SCRIPT_LOG")"
    expect_true "$mode: CrashMail not run" test ! -e /var/log/binkd/crashmail.log -a ! -e "$LOCK_LOG"
  fi
  expect_eq "$mode: the script's log written by ftn" ftn "$(stat -c %U "$SCRIPT_LOG")"
  expect_eq "$mode: the inbound empty" "" "$(ls -A /var/spool/ftn/inb)"
  expect_eq "$mode: nothing in the bad area" "" "$(ls -A /var/spool/ftn/bad)"

  expected=$(for file in 00FA0C1B.RSP BADREQ.TXT; do
    printf 'from=Vorquelin to=John Doe subject=File Request Response Template Returned by %s body=%s kludges=MSGID\n' \
      "$([ "$file" = BADREQ.TXT ] && echo FrontDoor || echo 250/3099)" \
      "$({ cat "$ROOT/files/$file"; printf '%s' "$tear"; } | hex_of -)"
  done | sort)
  actual=$(for file in /var/spool/ftn/netmail/*.msg; do
    [ -f "$file" ] || continue
    $FTN msg "$file" | grep -E '^(from|to|subject|kludges|body)=' | paste -sd ' ' -
  done | sort)
  expect_eq "$mode: the two messages in the netmail area, the texts' bytes as sent" "$expected" "$actual"
  expect_eq "$mode: the messages written by ftn" ftn "$(stat -c %U /var/spool/ftn/netmail/*.msg | sort -u)"
}

session packet $'\r--- Vorquelin(p) v'"$VERSION"$' \r'

# The logs rotated as logrotate from cron does; the next script run
# writes a new one. Without logrotate they are removed for the next
# session.
if command -v logrotate >/dev/null 2>&1; then
  logrotate -f -s "$ROOT/logrotate.state" /etc/logrotate.d/vorquelin >"$ROOT/logrotate.log" 2>&1
  expect_eq "logrotate: exit code" 0 $?
  expect_eq "logrotate: said nothing" "" "$(cat "$ROOT/logrotate.log")"
  expect_true "logrotate: the script's log rotated" grep -q "tosser exit code 0" "$SCRIPT_LOG.1"
  expect_true "logrotate: CrashMail's log rotated" test -s /var/log/binkd/crashmail.log.1
  expect_true "logrotate: no log left in place" test ! -e "$SCRIPT_LOG" -a ! -e /var/log/binkd/crashmail.log
else
  skip "logrotate" "logrotate is not installed"
  rm -f "$SCRIPT_LOG" /var/log/binkd/crashmail.log
fi
rm -f /var/spool/ftn/netmail/*.msg "$LOCK_LOG"
session stored $'\r--- Vorquelin v'"$VERSION"$' \r'

# A misspelt mode converts nothing.
install -o ftn -g ftn -m 644 "$ROOT/files/BADREQ.TXT" /var/spool/ftn/inb/BADREQ.TXT
(cd / && "${AS_FTN[@]}" env VORQUELIN_MODE=packed /etc/binkd/vorquelin-after-session)
expect_eq "misspelt mode: exit code" 1 $?
expect_true "misspelt mode: logged" grep -q "VORQUELIN_MODE is 'packed', not packet or stored" "$SCRIPT_LOG"
expect_true "misspelt mode: the response kept" test -f /var/spool/ftn/inb/BADREQ.TXT

stop_server
if [ "$failures" -ne 0 ]; then
  for log in /var/log/binkd/binkd "$N3099/binkd.log" "$SCRIPT_LOG"* /var/log/binkd/crashmail.log*; do
    [ -f "$log" ] || continue
    printf '== %s\n' "$log" >&2
    cat "$log" >&2
  done
fi
finish
