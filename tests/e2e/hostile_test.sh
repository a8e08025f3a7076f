# Hostile trees on the built binary: FIFOs, devices and links where files
# are expected, names an MS-DOS name cannot hold, several spellings of one
# name, lost or unreadable directories, configuration files as Linux tools
# write them. Each case runs under a timeout, so that a hang fails it, and
# compares the whole tree before and after: what went, what came, what
# changed.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

need_commands python3
FTN="python3 -S $(realpath "$(dirname "$0")")/ftn.py"
ROOT=$(cd "$WORK" && pwd -P)
PACKET=00fa0068.pkt
TEXT=$'Sorry, FILES.ZIP is not available here.\r\n'

# Every entry below $1 with its type, and a digest of each regular file
# (links are not followed: a link to /dev/zero is never read); the MSGID
# state the runs keep is left out.
tree_state() {
  (cd "$1" && {
    find . -mindepth 1 ! -name .vq-msgid -printf '%p %y\n'
    find . -type f ! -name .vq-msgid -exec md5sum {} + | awk '{ print $2 " " $1 }'
  } | sort)
}

# "gone: …; new: …; changed: …" between two states of a tree, each list
# in byte order; an empty list is left out.
tree_changes() {
  local before=$1 after=$2 gone new changed
  gone=$(join -v1 <(cut -d' ' -f1 <<<"$before" | sort -u) <(cut -d' ' -f1 <<<"$after" | sort -u) | xargs)
  new=$(join -v2 <(cut -d' ' -f1 <<<"$before" | sort -u) <(cut -d' ' -f1 <<<"$after" | sort -u) | xargs)
  changed=$(comm -3 <(echo "$before") <(echo "$after") | sed 's/^\t//' | cut -d' ' -f1 | sort -u |
    join -v1 - <(printf '%s\n' $gone $new | sort -u) | xargs)
  local summary=()
  [ -n "$gone" ] && summary+=("gone: $gone")
  [ -n "$new" ] && summary+=("new: $new")
  [ -n "$changed" ] && summary+=("changed: $changed")
  local IFS=';'
  printf '%s' "${summary[*]}" | sed 's/;/; /g'
}

# A fresh mailer tree $T for 2:250/104: bt/Binkley.Cfg (CR LF lines) with
# empty bt/inbound and bt/netmail; $BT is bt, $SHOWN how the run shows it.
new_tree() {
  T=$ROOT/$1
  BT=$T/bt
  SHOWN=$(display_case "$BT")
  make_mailer "$BT"
}

# Runs the binary from directory $1 (bt when empty) under a timeout, with
# the state of $T taken before and after; AS is a command to run it with.
AS=()
run_tree() {
  local dir=${1:-$BT}
  shift
  BEFORE=$(tree_state "$T")
  run_command "$dir" timeout 10 "${AS[@]}" "$VORQUELIN" "$@"
  AFTER=$(tree_state "$T")
}

# Checks the run of case $1: exit code $2, last console line $3 (without
# its CR LF), and the changes $4 of the tree.
expect_run() {
  expect_eq "$1: exit code (124: hung)" "$2" "$rc"
  local last=${out%$'\r\n'}
  last=${last##*$'\r\n'}
  expect_eq "$1: last console line" "$3" "$last"
  expect_eq "$1: what went, came and changed" "$4" "$(tree_changes "$BEFORE" "$AFTER")"
}

# The body of stored message $1, or of packed message $2 of packet $1, as
# ftn.py shows it (hexadecimal), without the tear line.
body_of() {
  local body
  if [ $# -eq 1 ]; then body=$($FTN msg "$1" | sed -n 's/^body=//p'); else body=$($FTN packed "$1" "$2" | sed -n 's/^body=//p'); fi
  printf '%s' "${body%"$(hex_printf '\r--- Vorquelin')"*}"
}

# --- Only regular files are opened ----------------------------------------
label="FIFO as the packet, response over 64 KiB"
new_tree fifo-packet
mkfifo "$BT/inbound/$PACKET"
head -c 70000 /dev/zero | tr '\0' 'x' >"$BT/inbound/00FA0C1B.RSP"
run_tree "" inbound /P
expect_run "$label" 1 "Not a Packet, left untouched: '$SHOWN/Inbound/00fa0068.Pkt' - Exit (1)" ""
expect_true "$label: still a FIFO" test -p "$BT/inbound/$PACKET"

for target in /dev/null /dev/zero; do
  label="packet linked to $target"
  new_tree "link-packet${target//\//-}"
  ln -s "$target" "$BT/inbound/$PACKET"
  printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
  run_tree "" inbound /P
  expect_run "$label" 1 "Not a Packet, left untouched: '$SHOWN/Inbound/00fa0068.Pkt' - Exit (1)" ""
done

label="directory as the packet"
new_tree dir-packet
mkdir "$BT/inbound/$PACKET"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
run_tree "" inbound /P
expect_run "$label" 1 "Unable to Open PKT file '$SHOWN/Inbound/00fa0068.Pkt' - Exit (1)" ""

label="FIFO and link named like responses"
new_tree fifo-response
mkfifo "$BT/inbound/00FA0001.RSP"
ln -s /dev/zero "$BT/inbound/00FA0002.RSP"
printf '%s' "$TEXT" >"$BT/inbound/00FA0003.RSP"
run_tree "" inbound
expect_run "$label" 0 "Creating $SHOWN/Netmail/1.Msg from $SHOWN/Inbound/00fa0003.Rsp" \
  "gone: ./bt/inbound/00FA0003.RSP; new: ./bt/netmail/1.msg"

# A number taken by something else is never replaced: the message that
# cannot have it is dropped whole, never announced, and its response stays.
for kind in fifo directory link; do
  label="$kind named like a message"
  new_tree "$kind-message"
  case $kind in
    fifo) mkfifo "$BT/netmail/1.msg" ;;
    directory) mkdir "$BT/netmail/1.msg" ;;
    link) ln -s nowhere "$BT/netmail/1.msg" ;;
  esac
  printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
  run_tree "" inbound
  expect_run "$label" 1 "Unable to Open MSG file '$SHOWN/Netmail/1.Msg' - Exit (1)" ""
  expect_eq "$label: no Creating line" "" "$(grep -a Creating <<<"$out")"
done

# A Binkley.Cfg that is not a regular file is not there: BINKLEY is used.
for kind in fifo zero directory; do
  for binkley in "" fallback; do
    label="Binkley.Cfg as $kind${binkley:+, BINKLEY set}"
    new_tree "config-$kind-$binkley"
    mkdir "$T/mailer"
    mv "$BT/Binkley.Cfg" "$T/mailer/Binkley.Cfg"
    case $kind in
      fifo) mkfifo "$BT/Binkley.Cfg" ;;
      zero) ln -s /dev/zero "$BT/Binkley.Cfg" ;;
      directory) mkdir "$BT/Binkley.Cfg" ;;
    esac
    printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
    if [ -n "$binkley" ]; then
      BINKLEY=$T/mailer/ run_tree "" inbound
      expect_run "$label" 0 "Creating $SHOWN/Netmail/1.Msg from $SHOWN/Inbound/00fa0c1b.Rsp" \
        "gone: ./bt/inbound/00FA0C1B.RSP; new: ./bt/netmail/1.msg"
    else
      run_tree "" inbound
      expect_run "$label" 1 "Unable to open Configuration File. - Exit (1)" ""
    fi
  done
done

# --- The entry the search returned, by its real name -----------------------
label="a\\b.rsp beside a/b.rsp"
new_tree backslash-beside
mkdir "$BT/inbound/a"
printf 'outer\r\n' >"$BT/inbound/a\\b.rsp"
printf 'inner\r\n' >"$BT/inbound/a/b.rsp"
run_tree "" inbound
expect_run "$label" 0 "Scanning Directory: $SHOWN/Inbound..... No Files Found." ""

label="a\\b.rsp alone, other responses converted"
new_tree backslash-alone
printf 'outer\r\n' >"$BT/inbound/a\\b.rsp"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
run_tree "" inbound
expect_run "$label" 0 "Creating $SHOWN/Netmail/1.Msg from $SHOWN/Inbound/00fa0c1b.Rsp" \
  "gone: ./bt/inbound/00FA0C1B.RSP; new: ./bt/netmail/1.msg"

label="other names no MS-DOS name holds"
new_tree odd-names
for name in 'a:b.rsp' 'a*b.rsp' 'a?b.rsp' 'a"b.rsp' 'a<b.rsp' 'a>b.rsp' 'a|b.rsp' $'a\tb.rsp' $'a\nb.rsp' \
  'longername.rsp' '.rsp' 'a.b.rsp'; do
  printf 'odd\r\n' >"$BT/inbound/$name"
done
run_tree "" inbound
expect_run "$label" 0 "Scanning Directory: $SHOWN/Inbound..... No Files Found." ""

label="directory 00fa0c1b.rsp beside the file 00FA0C1B.RSP"
new_tree dir-beside-file
mkdir "$BT/inbound/00fa0c1b.rsp"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
run_tree "" inbound
expect_run "$label" 0 "Creating $SHOWN/Netmail/1.Msg from $SHOWN/Inbound/00fa0c1b.Rsp" \
  "gone: ./bt/inbound/00FA0C1B.RSP; new: ./bt/netmail/1.msg"
expect_eq "$label: the file's text" "$(hex_printf '%s' "$TEXT")" "$(body_of "$BT/netmail/1.msg")"

label="three spellings of one name"
new_tree spellings
names=(00FA0C1B.RSP 00Fa0C1B.rsp 00fa0c1b.rsp)  # the byte order the run takes them in
for name in "${names[@]}"; do printf 'Text of %s\r\n' "$name" >"$BT/inbound/$name"; done
run_tree "" inbound
expect_run "$label" 0 "Creating $SHOWN/Netmail/3.Msg from $SHOWN/Inbound/00fa0c1b.Rsp" \
  "gone: ./bt/inbound/00FA0C1B.RSP ./bt/inbound/00Fa0C1B.rsp ./bt/inbound/00fa0c1b.rsp; new: ./bt/netmail/1.msg ./bt/netmail/2.msg ./bt/netmail/3.msg"
for number in 1 2 3; do
  expect_eq "$label: $number.msg holds the text of ${names[number - 1]}" \
    "$(hex_printf 'Text of %s\r\n' "${names[number - 1]}")" "$(body_of "$BT/netmail/$number.msg")"
done

# --- The argument and the netmail directory as spelt come first -----------
label="IN/ and in/, argument IN"
new_tree spelt-inbound
mkdir "$BT/IN"
printf 'upper\r\n' >"$BT/IN/00FA0001.RSP"
printf 'lower\r\n' >"$BT/inbound/00FA0002.RSP"
mv "$BT/inbound" "$BT/in"
run_tree "" IN
expect_run "$label" 0 "Creating $SHOWN/Netmail/1.Msg from $SHOWN/In/00fa0001.Rsp" \
  "gone: ./bt/IN/00FA0001.RSP; new: ./bt/netmail/1.msg"

label="NM/ and Nm/ netmail, NETMAIL Nm"
new_tree spelt-netmail
mkdir "$BT/NM" "$BT/Nm"
printf 'old\r\n' >"$BT/NM/7.msg"
printf 'old\r\n' >"$BT/Nm/1.msg"
write_config "$BT/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $BT/Nm/" "ADDRESS 2:250/104"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
run_tree "" inbound
expect_run "$label" 0 "Creating $SHOWN/Nm/2.Msg from $SHOWN/Inbound/00fa0c1b.Rsp" \
  "gone: ./bt/inbound/00FA0C1B.RSP; new: ./bt/Nm/2.msg"

# --- No directory -----------------------------------------------------------
label="empty argument"
new_tree empty-argument
printf '%s' "$TEXT" >"$BT/00FA0C1B.RSP"
run_tree "" ""
expect_run "$label" 1 "Scanning Directory: $SHOWN..... Invalid Directory." ""

label="lost current directory, relative argument"
new_tree lost-cwd
mkdir "$BT/gone"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
BEFORE=$(tree_state "$T")
out=$(cd "$BT/gone" && rmdir "$BT/gone" && BINKLEY=$BT/ timeout 10 "$VORQUELIN" inbound; printf 'rc=%d' $?)
rc=${out##*rc=}
out=${out%rc=*}
AFTER=$(tree_state "$T")
expect_run "$label" 1 "Scanning Directory: Inbound..... Invalid Directory." "gone: ./bt/gone"

# --- No cut path, no cut line ---------------------------------------------
label="BINKLEY + Binkley.Cfg over 79 characters"
new_tree long-binkley
long=$T/$(printf 'm%.0s' $(seq $((71 - ${#T} - 2))))/
mkdir -p "$long"
write_config "$long/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $BT/netmail" "ADDRESS 2:250/104"
wanted=${long}Binkley.Cfg
cut=${wanted:0:79}
mkdir -p "$(dirname "$cut")"
write_config "$cut" "SYSOP Somebody Else" "NETMAIL $BT/netmail" "ADDRESS 1:1/1"
mv "$BT/Binkley.Cfg" "$T/unused.cfg"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
BINKLEY=$long run_tree "" inbound
expect_run "$label" 1 "Configuration File Path too long '$(display_case "$wanted")' - Exit (1)" ""

label="BINKLEY over 127 characters"
new_tree longer-binkley
long=$T/$(printf 'm%.0s' $(seq 130))/
mv "$BT/Binkley.Cfg" "$T/unused.cfg"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
BINKLEY=$long run_tree "" inbound
expect_true "$label: refused as too long" \
  test "${out%%Configuration File Path too long*}" != "$out" -a "${out: -13}" == $' - Exit (1)\r\n'
expect_eq "$label: exit code" 1 "$rc"
expect_eq "$label: nothing changed" "" "$(tree_changes "$BEFORE" "$AFTER")"

label="argument of 300 characters"
new_tree long-argument
run_tree "" "$(printf 'x%.0s' $(seq 300))"
last=${out%$'\r\n'}
last=${last##*$'\r\n'}
expect_eq "$label: exit code" 1 "$rc"
expect_eq "$label: line cut to 255, ending kept" "255 - Exit (1)" "${#last}${last: -11}"

# --- Configuration values ---------------------------------------------------
label="NUL in SYSOP and after ADDRESS"
new_tree nul-config
printf 'SYSOP Jo\0hn\r\nNETMAIL %s\r\nADDRESS 2:250/104\0 junk\r\n' "$BT/netmail" >"$BT/Binkley.Cfg"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
run_tree "" inbound /P
expect_eq "$label: exit code" 0 "$rc"
expect_eq "$label: the packet is well formed" "messages=1" "$($FTN wellformed "$BT/inbound/$PACKET")"
expect_eq "$label: to and destination" "to=Jo dest=250/104" \
  "$($FTN packed "$BT/inbound/$PACKET" 1 | grep -E '^(to|dest)=' | xargs)"
if command -v crashmail >/dev/null 2>&1; then
  source "$(dirname "$0")/crashmail.sh"
  crashmail_setup "$T/crashmail" 2:250/104 "$T/crashmail/netmail"
  cp "$BT/inbound/$PACKET" "$T/crashmail/in/"
  run_crashmail "$label" "$T/crashmail" TOSS
  expect_eq "$label: CrashMail imports the message" "1" "$(ls "$T/crashmail/netmail" | grep -c '\.msg$')"
  expect_eq "$label: no bad packet" "" "$(ls "$T/crashmail/in")"
else
  skip "$label: CrashMail imports the message" "crashmail is not installed"
fi

label="Binkley.Cfg with LF line ends"
new_tree lf-config
printf 'SYSOP John Doe\nNETMAIL %s\nADDRESS 2:250/104\n' "$BT/netmail" >"$BT/Binkley.Cfg"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
run_tree "" inbound
expect_run "$label" 0 "Creating $SHOWN/Netmail/1.Msg from $SHOWN/Inbound/00fa0c1b.Rsp" \
  "gone: ./bt/inbound/00FA0C1B.RSP; new: ./bt/netmail/1.msg"
expect_eq "$label: to and destination" "to=John Doe dest=250/104" \
  "$($FTN msg "$BT/netmail/1.msg" | grep -E '^(to|dest)=' | paste -sd' ')"

label="address with a domain, packet mode"
new_tree domain
write_config "$BT/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $BT/netmail" "ADDRESS 2:250/104@fidonet"
printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
run_tree "" inbound /P
expect_eq "$label: exit code" 0 "$rc"
expect_eq "$label: packet and message to 2:250/104" "dest=2:250/104 dest=250/104" \
  "$({ $FTN packet "$BT/inbound/$PACKET"; $FTN packed "$BT/inbound/$PACKET" 1; } | grep '^dest=' | xargs)"

# --- Unreadable directories (as nobody: root reads every directory) --------
use_nobody
if ((${#AS_NOBODY[@]})); then
  for which in inbound netmail; do
    label="unreadable $which"
    new_tree "unreadable-$which"
    printf '%s' "$TEXT" >"$BT/inbound/00FA0C1B.RSP"
    printf 'old\r\n' >"$BT/netmail/4.msg"
    chmod -R a+rX "$T"
    chown -R nobody "$BT/inbound" "$BT/netmail"
    chown root "$BT/$which"
    chmod 311 "$BT/$which"
    AS=("${AS_NOBODY[@]}")
    run_tree "" inbound
    AS=()
    expect_run "$label" 1 "Unable to Read Directory '$SHOWN/$(display_case "$which")' - Exit (1)" ""
  done
else
  skip "unreadable directories" "$NOBODY_MISSING"
fi

# --- The root directory is shown as / ---------------------------------------
label="argument /"
if find / -maxdepth 1 -type f \( -iname '*.rs?' -o -iname 'badreq.tx?' \) | grep -q .; then
  skip "$label" "/ holds responses"
else
  new_tree root
  run_tree "" /
  expect_run "$label" 0 "Scanning Directory: /..... No Files Found." ""
fi

finish
