# Root on the mailer's tree: runs as root (root's cron, a sysop by hand) in
# directories of the mailer's user, here nobody. No byte of root's private
# files reaches a file nobody can read; no file of nobody's becomes root's,
# and none is writable by all; nothing is lost or converted twice over
# three runs; what is left alone is said on standard error. Root only.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: no run as root on another user's tree can be made: skipped"
  exit 77
fi
need_commands crashmail
source "$(dirname "$0")/delivery.sh"
source "$(dirname "$0")/crashmail.sh"
use_nobody
if ((${#AS_NOBODY[@]} == 0)); then
  echo "$NOBODY_MISSING: skipped"
  exit 77
fi

ROOT=$(cd "$WORK" && pwd -P)
FIRST=$'Sorry, FILES.ZIP is not available here.\r\n'
SECOND=$'FILES.BBS\r\nREADME.TXT\r\n'
THIRD=$'No such magic name.\r'
# A word that only root's private files hold.
SECRET=root-only-5d1e9c
PRIVATE=$ROOT/private
mkdir -m 700 "$PRIVATE"
printf 'Password: %s\r\n' "$SECRET" >"$PRIVATE/key"
chmod 600 "$PRIVATE/key"
cp -p "$PRIVATE/key" "$PRIVATE/key.saved"

# A mailer $BT ($ROOT/$1) of nobody's, its inbound holding for each pair
# of arguments that follows a response of that name and text; SHOWN is
# the inbound as the run shows it. PLANTED lists the files of root's that
# the case puts in it.
nobody_tree() {
  BT=$ROOT/$1
  shift
  rm -rf "$BT"
  make_mailer "$BT"
  while (($#)); do
    printf '%s' "$2" >"$BT/inbound/$1"
    shift 2
  done
  chown -R nobody:nogroup "$BT"
  SHOWN=$(display_case "$BT/inbound")
  PLANTED=()
}

# Runs command $3... in $2, $1 times, each under a timeout: out and rc are
# the last run's, OUTS the consoles of all, ERR their standard error.
runs() {
  local times=$1 dir=$2 i
  shift 2
  OUTS=''
  : >"$ROOT/err"
  for ((i = 0; i < times; i++)); do
    run_command "$dir" timeout 30 "$@" 2>>"$ROOT/err"
    OUTS+=$out
  done
  ERR=$(cat "$ROOT/err")
}

# Line $2, $1 times.
times_line() {
  local i
  for ((i = 0; i < $1; i++)); do printf '%s\n' "$2"; done
}

# Checks the messages of mailer $2 (mode $3) for case $1: $5 complete
# messages of text $4, and so on for each pair that follows, and no other.
expect_counts() {
  local label=$1 dir=$2 mode=$3 total=0 expected=0 body
  shift 3
  read_messages "$dir"
  expect_eq "$label: no half message" "" "$MALFORMED"
  while (($#)); do
    expect_eq "$label: messages of $(printf %q "$1")" "$2" "${COUNT[$(text_digest "$mode" "$1")]:-0}"
    expected=$((expected + $2))
    shift 2
  done
  for body in "${!COUNT[@]}"; do total=$((total + COUNT[$body])); done
  expect_eq "$label: messages in all" "$expected" "$total"
}

expect_inbound() { expect_eq "$1: the inbound holds" "$2" "$(ls -A "$BT/inbound" | paste -sd' ')"; }

# What every case ends with: root's private file unchanged and its text in
# no file nobody can read; no file of the tree root's or writable by all
# but those of PLANTED.
check_tree() {
  local label=$1
  expect_true "$label: root's private file unchanged" cmp -s "$PRIVATE/key.saved" "$PRIVATE/key"
  expect_eq "$label: files nobody can read holding root's private text" "" \
    "$("${AS_NOBODY[@]}" grep -rlF "$SECRET" "$ROOT" 2>/dev/null)"
  expect_eq "$label: files of the tree root's or writable by all" "" \
    "$(find "$BT" ! -type l \( -user root -o -perm -0002 \) | grep -vxFf <(printf '%s\n' "${PLANTED[@]}"))"
}

# Tosses the packet of $BT as the root run left it, with CrashMail run as
# nobody; TOSSED is the set-up whose netmail area holds what it tossed.
toss_as_nobody() {
  local label=$1
  TOSSED=$ROOT/toss
  rm -rf "$TOSSED"
  crashmail_setup "$TOSSED" 2:250/104 "$TOSSED/netmail"
  chown -R nobody:nogroup "$TOSSED"
  mv "$BT/inbound/$PACKET" "$TOSSED/in/"
  run_crashmail "$label: toss as nobody" "$TOSSED" TOSS "${AS_NOBODY[@]}"
  expect_eq "$label: toss as nobody: nothing left, nothing bad" "|" "$(ls -A "$TOSSED/in")|$(ls -A "$TOSSED/bad")"
}

# --- A hard link planted as a response ----------------------------------------
# A link to root's private file is never read: nobody cannot read that
# file, and a root run must not copy it where nobody can.
for argument in "" /P; do
  mode=$(mode_of "$argument")
  label="a hard link to root's private file as a response${argument:+ $argument}"
  nobody_tree linked 00FA0C1C.RSP "$FIRST" BADREQ.TXT "$SECOND"
  ln "$PRIVATE/key" "$BT/inbound/00FA0C1B.RSP"
  PLANTED=("$BT/inbound/00FA0C1B.RSP")
  runs 3 "$BT" "$VORQUELIN" inbound $argument
  expect_eq "$label: exit code" 0 "$rc"
  expect_eq "$label: said on every run" \
    "$(times_line 3 "vorquelin: inbound/00FA0C1B.RSP: a file with more than one link, left where it is")" "$ERR"
  expect_true "$label: the link stays" test "$PRIVATE/key" -ef "$BT/inbound/00FA0C1B.RSP"
  expect_inbound "$label" "00FA0C1B.RSP${argument:+ $PACKET}"
  expect_counts "$label" "$BT" "$mode" "$FIRST" 1 "$SECOND" 1
  check_tree "$label"
done

# --- Symbolic links on the inbound and the netmail path -------------------------
# A directory on either path that nobody swapped for its link to a
# directory of root's is not followed: root's response there is not
# converted, no message is written there. A link root made, and one of
# nobody's to nobody's own directory, are followed.
while IFS='|' read -r swapped maker owner shown; do
  label="$swapped as $maker's link to a directory of $owner's"
  nobody_tree "swapped-$swapped" 00FA0C1C.RSP "$FIRST"
  [ "$swapped" == spool ] && make_mailer "$BT" inbound spool/netmail && chown -R nobody:nogroup "$BT"
  target=$ROOT/target-$swapped
  rm -rf "$target"
  mv "$BT/$swapped" "$target"
  chown -R "$owner" "$target"
  if [ "$maker" != "$owner" ]; then
    chmod 700 "$target"
    [ "$swapped" == inbound ] && cp -p "$PRIVATE/key" "$target/00FA0C1B.RSP"
  fi
  ln -s "$target" "$BT/$swapped"
  chown -h "$maker" "$BT/$swapped"
  before=$(cd "$target" && find . -printf '%p %s %U %m\n' | sort)
  runs 1 "$BT" "$VORQUELIN" inbound
  if [ "$maker" != "$owner" ]; then
    expect_eq "$label: exit code" 1 "$rc"
    expect_eq "$label: last console line" "Unable to Read Directory '$(display_case "$BT/$shown")' - Exit (1)" "$(last_line)"
    # The path as the run has it: the inbound as given, the netmail one from the configuration.
    path=$BT/$shown
    [ "$swapped" == inbound ] && path=inbound
    expect_eq "$label: standard error" \
      "vorquelin: $path: a symbolic link of another user, to a directory that user does not own" "$ERR"
    expect_eq "$label: root's directory unchanged" "$before" "$(cd "$target" && find . -printf '%p %s %U %m\n' | sort)"
    [ "$swapped" != inbound ] && expect_inbound "$label" 00FA0C1C.RSP
  else
    expect_eq "$label: exit code" 0 "$rc"
    expect_inbound "$label" ""
    expect_counts "$label" "$BT" stored "$FIRST" 1
  fi
  check_tree "$label"
done <<EOF
inbound|nobody|root|inbound
netmail|nobody|root|netmail
spool|nobody|root|spool/netmail
inbound|root|root|inbound
netmail|nobody|nobody|netmail
EOF

# --- The packet's name as a link to root's private packet ------------------------
# The packet a root run made of root's private response, in root's
# private directory, and nobody's link to it in place of the packet.
make_mailer "$PRIVATE/made"
cp "$PRIVATE/key" "$PRIVATE/made/inbound/00FA0C1B.RSP"
run_command "$PRIVATE/made" timeout 30 "$VORQUELIN" inbound /P
mv "$PRIVATE/made/inbound/$PACKET" "$PRIVATE/packet"
chmod 600 "$PRIVATE/packet"
cp -p "$PRIVATE/packet" "$PRIVATE/packet.saved"
label="the packet's name as nobody's link to root's private packet"
nobody_tree packet-link 00FA0C1C.RSP "$FIRST"
ln -s "$PRIVATE/packet" "$BT/inbound/$PACKET"
chown -h nobody:nogroup "$BT/inbound/$PACKET"
runs 3 "$BT" "$VORQUELIN" inbound /P
expect_true "$label: root's packet unchanged" cmp -s "$PRIVATE/packet.saved" "$PRIVATE/packet"
check_tree "$label"
# Nothing lost: the response is still there, or nobody's tosser gets its
# message.
if [ -e "$BT/inbound/00FA0C1C.RSP" ]; then
  expect_eq "$label: the response kept" "$(hex_printf '%s' "$FIRST")" "$(hex_of "$BT/inbound/00FA0C1C.RSP")"
elif [ -f "$BT/inbound/$PACKET" ] && [ ! -L "$BT/inbound/$PACKET" ]; then
  toss_as_nobody "$label"
  expect_counts "$label: tossed as nobody" "$TOSSED" packet "$FIRST" 1
else
  fail "$label: the response gone, and no packet of its message"
fi

# --- Files root makes in nobody's directories --------------------------------------
# The packet that replaces nobody's is nobody's with its mode; a new
# packet and new messages are nobody's, in nobody's group, 0664 less the
# umask. Nobody's CrashMail tosses every message of the packet.
for mask in 077 000; do
  as_root=(bash -c 'umask "$1" && exec "${@:2}"' - "$mask" "$VORQUELIN" inbound)
  label="umask $mask: nobody's packet replaced"
  nobody_tree replaced 00FA0C1B.RSP "$FIRST"
  run_command "$BT" timeout 30 "${AS_NOBODY[@]}" "$VORQUELIN" inbound /P
  chmod 640 "$BT/inbound/$PACKET"
  printf '%s' "$SECOND" >"$BT/inbound/00FA0C1C.RSP"
  chown nobody:nogroup "$BT/inbound/00FA0C1C.RSP"
  runs 1 "$BT" "${as_root[@]}" /P
  expect_eq "$label: exit code" 0 "$rc"
  expect_eq "$label: the packet's owner, group and mode" "nobody:nogroup 640" "$(stat -c '%U:%G %a' "$BT/inbound/$PACKET")"
  check_tree "$label"
  toss_as_nobody "$label"
  expect_counts "$label: tossed as nobody" "$TOSSED" packet "$FIRST" 1 "$SECOND" 1
  for argument in /P ""; do
    label="umask $mask: a new $(mode_of "$argument") message"
    nobody_tree fresh 00FA0C1B.RSP "$FIRST" 00FA0C1C.RSP "$SECOND"
    runs 1 "$BT" "${as_root[@]}" $argument
    expect_eq "$label: exit code" 0 "$rc"
    expect_eq "$label: owner, group and mode of each file made" \
      "$(times_line $((${#argument} ? 1 : 2)) "nobody:nogroup $(printf '%o' $((0664 & ~0$mask)))")" \
      "$(stat -c '%U:%G %a' "$BT"/inbound/* "$BT"/netmail/*)"
    check_tree "$label"
    if [ -n "$argument" ]; then
      toss_as_nobody "$label"
      expect_counts "$label: tossed as nobody" "$TOSSED" packet "$FIRST" 1 "$SECOND" 1
    else
      expect_counts "$label" "$BT" stored "$FIRST" 1 "$SECOND" 1
    fi
  done
done

# --- Responses that cannot be claimed, and one under two names -------------------
# One file under two response names is left alone under both; a response
# of root's in a sticky inbound that nobody converts in, and one that is
# a mount point, cannot be moved aside: no message of either is written,
# and each is left where it is, said on every run. The responses around
# it are converted once over three runs.
OVER=$ROOT/over
printf 'Mounted over the response.\r' >"$OVER"
MOUNT=(unshare -m --propagation private sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' -
  "$OVER" inbound/00FA0002.RSP)
while IFS='|' read -r how told; do
  for argument in "" /P; do
    mode=$(mode_of "$argument")
    label="00FA0002.RSP $how${argument:+ $argument}"
    nobody_tree unclaimable 00FA0001.RSP "$FIRST" 00FA0002.RSP "$SECOND" 00FA0003.RSP "$THIRD"
    by=()
    case $how in
      "linked as 00FA0004.RSP")
        ln "$BT/inbound/00FA0002.RSP" "$BT/inbound/00FA0004.RSP" ;;
      "root's, in a sticky inbound, run as nobody")
        chown root:root "$BT/inbound" "$BT/inbound/00FA0002.RSP"
        chmod 1777 "$BT/inbound"
        chmod 666 "$BT/inbound/00FA0002.RSP"
        PLANTED=("$BT/inbound" "$BT/inbound/00FA0002.RSP")
        by=("${AS_NOBODY[@]}") ;;
      "a mount point")
        if ! (cd "$BT" && "${MOUNT[@]}" true 2>/dev/null); then
          skip "$label" "no file can be mounted in a private mount namespace here (unshare -m, mount --bind)"
          continue
        fi
        by=("${MOUNT[@]}") ;;
    esac
    runs 3 "$BT" "${by[@]}" "$VORQUELIN" inbound $argument
    expect_eq "$label: no Fatal Error" "" "$(grep -F 'Fatal Error' <<<"$OUTS")"
    expect_eq "$label: exit code" 0 "$rc"
    if [ "$told" = "a file with more than one link" ]; then
      expect_eq "$label: said on every run" "$(times_line 3 "vorquelin: inbound/00FA0002.RSP: $told, left where it is
vorquelin: inbound/00FA0004.RSP: $told, left where it is")" "$ERR"
      expect_true "$label: both names stay" test "$BT/inbound/00FA0002.RSP" -ef "$BT/inbound/00FA0004.RSP"
    else
      expect_eq "$label: said on every run" \
        "$(times_line 3 "vorquelin: inbound/00FA0002.RSP: $told, left where it is")" "$ERR"
      expect_eq "$label: it stays under its own name" "00FA0002.RSP" \
        "$(cd "$BT/inbound" && ls -A | grep -i 00FA0002)"
    fi
    expect_counts "$label" "$BT" "$mode" "$FIRST" 1 "$THIRD" 1
    check_tree "$label"
  done
done <<'EOF'
linked as 00FA0004.RSP|a file with more than one link
root's, in a sticky inbound, run as nobody|cannot be renamed (Operation not permitted)
a mount point|cannot be renamed (Device or resource busy)
EOF

# --- A claim left by a killed run, its name taken again -------------------------
# Both texts arrive after the next run, each once, and later runs add none.
for argument in "" /P; do
  mode=$(mode_of "$argument")
  label="a claim left, its name taken again${argument:+ $argument}"
  nobody_tree reclaimed 00FA0C1B.RSP "$SECOND"
  printf '%s' "$FIRST" >"$BT/inbound/.vq-claim-1.00FA0C1B.RSP"
  chown nobody:nogroup "$BT/inbound/.vq-claim-1.00FA0C1B.RSP"
  runs 1 "$BT" "$VORQUELIN" inbound $argument
  expect_eq "$label: exit code" 0 "$rc"
  expect_counts "$label" "$BT" "$mode" "$FIRST" 1 "$SECOND" 1
  runs 2 "$BT" "$VORQUELIN" inbound $argument
  expect_eq "$label: two runs more, exit code" 0 "$rc"
  expect_counts "$label: two runs more" "$BT" "$mode" "$FIRST" 1 "$SECOND" 1
  expect_inbound "$label" "${argument:+$PACKET}"
  check_tree "$label"
done

# --- Root, and a runner of nobody's holding one capability --------------------------
# Any capability that passes over permissions or ownership makes a run as
# guarded as root's: nobody's link in place of the inbound, to a directory
# of root's, is not followed; Binkley.Cfg as nobody's link to root's
# configuration is not read (a run of nobody's without the capability
# reads it); root's private response is never copied, and where the run
# can open it (root, CAP_DAC_OVERRIDE) it is left alone with its line.
ROOT_CONFIG=$ROOT/root-config
mkdir -p "$ROOT_CONFIG"
write_config "$ROOT_CONFIG/Binkley.Cfg" "SYSOP Root Only" "NETMAIL $ROOT/capable-config/netmail" "ADDRESS 2:250/104"
# Binkley.Cfg of the mailer at $BT as nobody's link to root's.
link_root_config() {
  rm "$BT/Binkley.Cfg"
  ln -s "$ROOT_CONFIG/Binkley.Cfg" "$BT/Binkley.Cfg"
  chown -h nobody:nogroup "$BT/Binkley.Cfg"
}
label="nobody without a capability: Binkley.Cfg as nobody's link to root's configuration"
nobody_tree capable-config 00FA0C1C.RSP "$FIRST"
link_root_config
runs 1 "$BT" "${AS_NOBODY[@]}" "$VORQUELIN" inbound
expect_eq "$label: exit code" 0 "$rc"
expect_eq "$label: to its sysop" 1 "$(grep -c 'Root Only' "$BT/netmail/1.msg")"
for capability in root chown dac_override dac_read_search fowner; do
  runner=root
  as_capable=()
  if [ "$capability" != root ]; then
    runner="nobody with CAP_${capability^^}"
    as_capable=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=+"$capability"
      --ambient-caps=+"$capability")
    if ! "${as_capable[@]}" true 2>/dev/null; then
      skip "$runner" "no ambient capabilities here (setpriv --ambient-caps)"
      continue
    fi
  fi
  label="$runner: the inbound as nobody's link to root's directory"
  nobody_tree capable-inbound 00FA0C1C.RSP "$FIRST"
  target=$ROOT/capable-target
  rm -rf "$target"
  mv "$BT/inbound" "$target"
  chown -R root:root "$target"
  cp -p "$PRIVATE/key" "$target/00FA0C1B.RSP"
  ln -s "$target" "$BT/inbound"
  chown -h nobody:nogroup "$BT/inbound"
  before=$(cd "$target" && find . -printf '%p %s %U %m\n' | sort)
  runs 1 "$BT" "${as_capable[@]}" "$VORQUELIN" inbound
  expect_eq "$label: exit code" 1 "$rc"
  expect_eq "$label: last console line" "Unable to Read Directory '$(display_case "$BT/inbound")' - Exit (1)" \
    "$(last_line)"
  expect_eq "$label: standard error" \
    "vorquelin: inbound: a symbolic link of another user, to a directory that user does not own" "$ERR"
  expect_eq "$label: root's directory unchanged" "$before" "$(cd "$target" && find . -printf '%p %s %U %m\n' | sort)"
  check_tree "$label"

  label="$runner: Binkley.Cfg as nobody's link to root's configuration"
  nobody_tree capable-config 00FA0C1C.RSP "$FIRST"
  link_root_config
  runs 1 "$BT" "${as_capable[@]}" "$VORQUELIN" inbound
  expect_eq "$label: exit code" 1 "$rc"
  expect_eq "$label: last console line" "Unable to open Configuration File. - Exit (1)" "$(last_line)"
  expect_eq "$label: standard error" "vorquelin: Binkley.Cfg: a symbolic link of another user, to a file that user \
does not own (BINKLEY is not set)" "$ERR"
  expect_inbound "$label" 00FA0C1C.RSP
  check_tree "$label"

  label="$runner: root's private response in nobody's inbound"
  nobody_tree capable-response 00FA0C1C.RSP "$FIRST"
  cp -p "$PRIVATE/key" "$BT/inbound/00FA0C1B.RSP"
  PLANTED=("$BT/inbound/00FA0C1B.RSP")
  runs 1 "$BT" "${as_capable[@]}" "$VORQUELIN" inbound
  expect_true "$label: it stays" cmp -s "$PRIVATE/key" "$BT/inbound/00FA0C1B.RSP"
  # The others cannot open it at all, as nobody alone cannot.
  if [ "$capability" == root ] || [ "$capability" == dac_override ]; then
    expect_eq "$label: exit code" 0 "$rc"
    expect_eq "$label: standard error" \
      "vorquelin: inbound/00FA0C1B.RSP: a file the inbound directory's owner cannot read, left where it is" "$ERR"
    expect_counts "$label" "$BT" stored "$FIRST" 1
  fi
  check_tree "$label"
done

# --- Responses nobody cannot read, converted by root --------------------------------
# Root reads a response of nobody's inbound only where nobody could: by
# owner, group and mode, and by the access ACL. The others are left where
# they are, with their lines, on every run.
THIRD_USER=daemon
if ! id "$THIRD_USER" >/dev/null 2>&1; then
  skip "responses nobody cannot read" "no user $THIRD_USER to own them"
else
  for argument in "" /P; do
    mode=$(mode_of "$argument")
    label="responses nobody cannot read${argument:+ $argument}"
    nobody_tree unreadable 00FA0C11.RSP "a third user's 0600"$'\r' 00FA0C12.RSP "$FIRST" 00FA0C13.RSP "$THIRD"
    cp -p "$PRIVATE/key" "$BT/inbound/00FA0C14.RSP"
    chown "$THIRD_USER:root" "$BT/inbound/00FA0C11.RSP"
    chmod 600 "$BT/inbound/00FA0C11.RSP"
    # In nobody's group, readable by the group.
    chown "$THIRD_USER:nogroup" "$BT/inbound/00FA0C12.RSP"
    chmod 640 "$BT/inbound/00FA0C12.RSP"
    chown "$THIRD_USER:root" "$BT/inbound/00FA0C13.RSP"
    chmod 600 "$BT/inbound/00FA0C13.RSP"
    left=(00FA0C11.RSP 00FA0C14.RSP)
    expected=("$FIRST" 1)
    # An ACL entry of nobody's opens one, another closes one all may read.
    printf 'Named in the ACL.\r' >"$BT/inbound/00FA0C15.RSP"
    chmod 644 "$BT/inbound/00FA0C15.RSP"
    if setfacl -m u:nobody:r "$BT/inbound/00FA0C13.RSP" 2>/dev/null &&
      setfacl -m u:nobody:- "$BT/inbound/00FA0C15.RSP"; then
      chown "$THIRD_USER" "$BT/inbound/00FA0C15.RSP"
      left=(00FA0C11.RSP 00FA0C14.RSP 00FA0C15.RSP)
      expected+=("$THIRD" 1)
    else
      skip "$label: ACLs" "no setfacl, or no ACLs on $ROOT's file system"
      rm -f "$BT/inbound/00FA0C13.RSP" "$BT/inbound/00FA0C15.RSP"
    fi
    PLANTED=("$BT/inbound/00FA0C14.RSP")
    runs 3 "$BT" "$VORQUELIN" inbound $argument
    expect_eq "$label: exit code" 0 "$rc"
    expect_eq "$label: said on every run" "$(for ((i = 0; i < 3; i++)); do for name in "${left[@]}"; do
      printf 'vorquelin: inbound/%s: a file the inbound directory'\''s owner cannot read, left where it is\n' "$name"
    done; done)" "$ERR"
    expect_inbound "$label" "${left[*]}${argument:+ $PACKET}"
    expect_true "$label: root's stays" cmp -s "$PRIVATE/key" "$BT/inbound/00FA0C14.RSP"
    expect_counts "$label" "$BT" "$mode" "${expected[@]}"
    check_tree "$label"
  done
fi

# --- A shared-group netmail directory ----------------------------------------------
# The netmail directory of a group (setgid, writable by the group), used
# by two of its users under umask 002: each one's messages and the MSGID
# state are the group's to change, and the serials go on from one user's
# run to the other's. Under umask 022 the second user cannot keep them.
SHARED_GROUP=users
if ! id "$THIRD_USER" >/dev/null 2>&1 || ! getent group "$SHARED_GROUP" >/dev/null; then
  skip "a shared-group netmail directory" "no user $THIRD_USER or group $SHARED_GROUP"
else
  for mask in 002 022; do
    label="umask $mask: a netmail directory of group $SHARED_GROUP"
    nobody_tree shared
    rm -rf "$BT/netmail"
    install -d -o "$THIRD_USER" -g "$SHARED_GROUP" -m 2775 "$BT/netmail"
    chgrp "$SHARED_GROUP" "$BT/inbound"
    chmod 2775 "$BT/inbound"
    as_member=(--groups="$(getent group "$SHARED_GROUP" | cut -d: -f3)" bash -c 'umask "$1" && exec "${@:2}"' -
      "$mask" "$VORQUELIN" inbound)
    for user in nobody "$THIRD_USER"; do
      printf '%s' "$FIRST" >"$BT/inbound/00FA0C1B.RSP"
      chown "$user:$SHARED_GROUP" "$BT/inbound/00FA0C1B.RSP"
      runs 1 "$BT" setpriv --reuid="$user" --regid="$(id -g "$user")" "${as_member[@]}"
      expect_eq "$label: $user's run: exit code" 0 "$rc"
    done
    expect_counts "$label" "$BT" stored "$FIRST" 2
    if [ "$mask" == 002 ]; then
      expect_eq "$label: the second run's standard error" "" "$ERR"
      expect_eq "$label: owners, groups and modes" "nobody:$SHARED_GROUP 660
nobody:$SHARED_GROUP 664
$THIRD_USER:$SHARED_GROUP 664" "$(cd "$BT/netmail" && stat -c '%U:%G %a' .vq-msgid 1.msg 2.msg)"
    else
      expect_eq "$label: the second run's standard error" \
        "vorquelin: $BT/netmail/.vq-msgid: Permission denied; MSGID serials from the clock alone" "$ERR"
    fi
  done
fi

# --- The MSGID state as root ------------------------------------------------------
# A state that is not a file of one name owned by nobody or root is never
# written: a hard link to root's private file (made by root here: a hard
# link is the same whoever made it, and nobody makes it where
# fs.protected_hardlinks is 0), or a file of a third user's. An empty one
# of root's is used as it is, never given away. The runs convert all the
# same, their serials from the clock.
while IFS='|' read -r label plant why; do
  nobody_tree msgid-state 00FA0C1B.RSP "$FIRST"
  STATE=$BT/netmail/.vq-msgid
  eval "$plant"
  before=$(stat -c '%U %a %s %h' "$STATE")
  runs 1 "$BT" "$VORQUELIN" inbound
  expect_eq "state $label: exit code" 0 "$rc"
  expect_eq "state $label: standard error" "${why:+vorquelin: $STATE: $why; MSGID serials from the clock alone}" "$ERR"
  expect_counts "state $label" "$BT" stored "$FIRST" 1
  if [ -n "$why" ]; then
    expect_eq "state $label: left as it was" "$before" "$(stat -c '%U %a %s %h' "$STATE")"
  else
    expect_eq "state $label: root's still, for root alone, the serial" "root 600 9 1" \
      "$(stat -c '%U %a %s %h' "$STATE")"
  fi
  check_tree "state $label"
done <<'EOF'
a hard link to root's private file|ln "$PRIVATE/key" "$STATE"; PLANTED=("$STATE")|a file with more than one link
a third user's|printf '2A000000\n' >"$STATE"; chown daemon:daemon "$STATE"|owned by neither the directory's owner nor root
an empty one of root's|: >"$STATE"; PLANTED=("$STATE")|
EOF

# Root that may not give files away (no CAP_CHOWN, as in a user namespace)
# refuses, and leaves no state behind, made unnamed or under its name:
# nobody's next run makes its own and says nothing of it.
if setpriv --bounding-set=-chown true 2>/dev/null; then
  for how in unnamed named; do
    label="a run that may not give the state away, $how"
    nobody_tree msgid-refused 00FA0C1B.RSP "$FIRST"
    NOCHOWN=(setpriv --bounding-set=-chown)
    if [ "$how" == named ]; then
      # The first unnamed open, the state's, refused: counted in a run of
      # another tree, whose messages it leaves.
      nobody_tree msgid-counted 00FA0C1B.RSP "$FIRST"
      (cd "$BT" && strace -f -qq -o "$BT.trace" -e trace=openat "${NOCHOWN[@]}" "$VORQUELIN" inbound >/dev/null 2>&1)
      first=$(grep -n O_TMPFILE "$BT.trace" | head -n 1 | cut -d: -f1)
      nobody_tree msgid-refused 00FA0C1B.RSP "$FIRST"
      NOCHOWN=(strace -f -qq -o /dev/null -e trace=openat -e inject=openat:error=EOPNOTSUPP:when="${first:-1}"
        "${NOCHOWN[@]}")
    fi
    runs 1 "$BT" "${NOCHOWN[@]}" "$VORQUELIN" inbound
    expect_eq "$label: refused" 1 "$rc"
    expect_eq "$label: no state left" "" "$(ls -A "$BT/netmail")"
    check_tree "$label"
    runs 1 "$BT" "${AS_NOBODY[@]}" "$VORQUELIN" inbound
    expect_eq "$label: nobody's next run, exit code" 0 "$rc"
    expect_eq "$label: nobody's next run, standard error" "" "$ERR"
    expect_eq "$label: nobody's state" "nobody 600" "$(stat -c '%U %a' "$BT/netmail/.vq-msgid")"
    expect_counts "$label" "$BT" stored "$FIRST" 1
  done
else
  skip "a run that may not give the state away" "setpriv cannot drop CAP_CHOWN here"
fi

finish
