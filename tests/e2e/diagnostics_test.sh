# Every fatal line is explained on standard error, in the system's words:
# the path as the system knows it and why it failed; for the configuration
# every path tried; for a refused address the line and what is wrong with
# it. Standard output keeps its one fatal line.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

need_strace
source "$(dirname "$0")/delivery.sh"

ROOT=$(cd "$WORK" && pwd -P)
ends_with() { [[ $1 == *"$2" ]]; }

# Case $1: mailer set up by the commands in $2 (run in the mailer's
# directory), the program run there with the arguments in $3 through the
# command prefix in $4 (where @DIR@ stands for the mailer's directory);
# standard output must end with fatal line $5 and standard error be $6.
# The mailer of case $1 in directory $2.
set_up() {
  rm -rf "$2"
  make_mailer "$2"
  printf 'Sorry, not here.\r\n' >"$2/inbound/00FA0C1B.RSP"
  (cd "$2" && eval "$1")
}

check_case() {
  local label=$1 dir=$ROOT/${1//[^A-Za-z0-9]/-} err
  local prefix=${4//@DIR@/$dir} arguments
  # Words split at blanks only: an argument may hold a tab.
  IFS=' ' read -r -a arguments <<<"$3"
  # @N:text@ stands for the number of the first call of those injected
  # (openat unless the prefix injects another) whose line holds text,
  # counted in an undisturbed run; @N2:text@ for the second.
  if [[ $prefix =~ @N([0-9]*):([^@]*)@ ]]; then
    local marker=${BASH_REMATCH[0]} which=${BASH_REMATCH[1]:-1} text=${BASH_REMATCH[2]} n call=openat
    [[ $prefix =~ inject=([a-z0-9_]+): ]] && call=${BASH_REMATCH[1]}
    set_up "$2" "$dir"
    (cd "$dir" && timeout 30 strace -f -qq -o "$dir.trace" -e trace="$call" "$VORQUELIN" "${arguments[@]}" >/dev/null 2>&1)
    n=$(grep -n -F "$text" "$dir.trace" | sed -n "${which}p" | cut -d: -f1)
    prefix=${prefix//"$marker"/${n:-0}}
  fi
  set_up "$2" "$dir"
  run_command "$dir" bash -c "$prefix \"\$@\" 2>'$dir.err'" - "$VORQUELIN" "${arguments[@]}"
  err=$(cat "$dir.err")
  expect_eq "$label: exit code" 1 "$rc"
  expect_true "$label: the fatal line ends the console" ends_with "$out" "$5"$'\r\n'
  expect_eq "$label: standard error" "$6" "$err"
}

INJECT="timeout 30 strace -f -qq -o /dev/null"
check_case "no configuration" 'rm Binkley.Cfg' inbound "timeout 30" \
  "Unable to open Configuration File. - Exit (1)" \
  "vorquelin: Binkley.Cfg: No such file or directory (BINKLEY is not set)"
check_case "BINKLEY without its slash" 'rm Binkley.Cfg; mkdir etc; cp /dev/null etc/Binkley.Cfg' inbound \
  "BINKLEY=@DIR@/etc timeout 30" \
  "Unable to open Configuration File. - Exit (1)" \
  "vorquelin: Binkley.Cfg: No such file or directory; $ROOT/BINKLEY-without-its-slash/etcBinkley.Cfg: No such file or directory"
check_case "configuration unreadable" '' inbound \
  "BINKLEY=@DIR@/none/ $INJECT -e trace=openat -e inject=openat:error=EACCES:when=@N:Binkley.Cfg@" \
  "Unable to open Configuration File. - Exit (1)" \
  "vorquelin: Binkley.Cfg: Permission denied; $ROOT/configuration-unreadable/none/Binkley.Cfg: No such file or directory"
check_case "no descriptor left" '' inbound \
  "BINKLEY=@DIR@/none/ $INJECT -e trace=openat -e inject=openat:error=EMFILE:when=@N:Binkley.Cfg@" \
  "Unable to open Configuration File. - Exit (1)" \
  "vorquelin: Binkley.Cfg: Too many open files; $ROOT/no-descriptor-left/none/Binkley.Cfg: No such file or directory"
check_case "response unreadable" '' inbound \
  "$INJECT -e trace=openat -e inject=openat:error=ENFILE:when=@N:00FA0C1B.RSP@" \
  "Fatal Error - Exit (1)" \
  "vorquelin: inbound/00FA0C1B.RSP: Too many open files in system"
check_case "response unreadable, packet" '' "inbound /P" \
  "$INJECT -e trace=openat -e inject=openat:error=EMFILE:when=@N:00FA0C1B.RSP@" \
  "Fatal Error - Exit (1)" \
  "vorquelin: inbound/00FA0C1B.RSP: Too many open files"
check_case "no netmail directory" 'rmdir netmail' inbound "timeout 30" \
  "Unable to Open MSG file '$(display_case "$ROOT/no-netmail-directory/netmail")/1.Msg' - Exit (1)" \
  "vorquelin: $ROOT/no-netmail-directory/netmail/1.msg: No such file or directory"
# A data sync fails where the files are synced one by one: a refused ring
# has the run sync them so, and the fault reaches the call.
NORING="-e inject=io_uring_setup:error=EPERM"
check_case "disk full" '' inbound "$INJECT $NORING -e trace=io_uring_setup,fdatasync -e inject=fdatasync:error=ENOSPC" \
  "Unable to Write MSG file '$(display_case "$ROOT/disk-full/netmail")/1.Msg' - Exit (1)" \
  "vorquelin: $ROOT/disk-full/netmail/1.msg: No space left on device"
# The reason is the system's own for each error, where the MS-DOS meaning
# that picks the console line would say another: one error a row, the
# call it is injected into (@N as above), the fatal line and the path.
while IFS='|' read -r error inject line path reason; do
  dir=$ROOT/system-reason-$error
  case $line in
    write) line="Unable to Write MSG file '$(display_case "$dir/netmail")/1.Msg'" ;;
    open) line="Unable to Open MSG file '$(display_case "$dir/netmail")/1.Msg'" ;;
    delete) line="Unable to Delete Response file '$(display_case "$dir/inbound")/00fa0c1b.Rsp'" ;;
  esac
  refusal='' traced=${inject%%:*}
  if [ "$traced" == fdatasync ]; then
    refusal=$NORING
    traced+=,io_uring_setup
  fi
  check_case "system reason $error" '' inbound "$INJECT $refusal -e trace=$traced -e inject=$inject" \
    "$line - Exit (1)" "vorquelin: ${path//@DIR@/$dir}: $reason"
done <<'EOF'
EPERM|unlinkat:error=EPERM|delete|inbound/.vq-claim-1.00FA0C1B.RSP|Operation not permitted
EIO|fdatasync:error=EIO|write|@DIR@/netmail/1.msg|Input/output error
ENOMEM|renameat2:error=ENOMEM:when=1|delete|inbound/00FA0C1B.RSP|Cannot allocate memory
EAGAIN|openat:error=EAGAIN:when=@N:00FA0C1B.RSP@|Fatal Error|inbound/00FA0C1B.RSP|Resource temporarily unavailable
EFBIG|write:error=EFBIG:when=@N:, "Vorquelin\0@|write|@DIR@/netmail/1.msg|File too large
ENOTDIR|openat:error=ENOTDIR:when=@N2:O_TMPFILE@|open|@DIR@/netmail/1.msg|Not a directory
ENOSPC|fdatasync:error=ENOSPC|write|@DIR@/netmail/1.msg|No space left on device
EACCES|openat:error=EACCES:when=@N2:O_TMPFILE@|open|@DIR@/netmail/1.msg|Permission denied
EMFILE|openat:error=EMFILE:when=@N2:O_TMPFILE@|open|@DIR@/netmail/1.msg|Too many open files
EOF

for address in '2:250/1O4|node' $'2:250/104\t|node' '-2:250/104|Zone' '65536:250/104|Zone' '2:99999/104|net'; do
  text=${address%|*}
  part=${address#*|}
  word=${part,,}
  [ "$part" == Zone ] && word=zone
  check_case "address ${text//$'\t'/TAB}" \
    "write_config Binkley.Cfg 'NETMAIL netmail' $(printf '%q' "ADDRESS $text")" inbound "timeout 30" \
    "Bad Address in Config File ($part) - Exit (1)" \
    "vorquelin: ADDRESS ${text//$'\t'/\\t}: the $word is no number from 0 to 32767"
  label="address ${text//$'\t'/TAB}"
  expect_true "$label: the response stays" test -e "$ROOT/${label//[^A-Za-z0-9]/-}/inbound/00FA0C1B.RSP"
done
# An address without one of its parts says which; the first ADDRESS line
# counts, its domain shown with it.
while IFS='|' read -r text part reason; do
  check_case "address $text" "write_config Binkley.Cfg 'NETMAIL netmail' 'ADDRESS $text'" inbound "timeout 30" \
    "Bad Address in Config File ($part) - Exit (1)" "vorquelin: ADDRESS ${text^^}: $reason"
done <<'EOF'
2-250-104|Zone|no ':' after the zone
fidonet|Zone|no ':' after the zone
2:|Zone|no net after the ':'
2:250|net|no '/' after the net
2:250@fidonet|net|no '/' after the net
2:250/|net|no node after the '/'
2:250/104.7|privatenet|a point address needs PRIVATENET
EOF

# A directory too long says how long it is and how long it may be.
long=$ROOT/d
while ((${#long} <= 66)); do long+=d; done
check_case "inbound too long" "mkdir -p '$long'" "$long" "timeout 30" \
  "Inbound Directory too long '$(display_case "$long")' - Exit (1)" \
  "vorquelin: $long: ${#long} characters as a full path, at most 66 fit"

# Control characters of a path are written out on standard error; the
# console shows the path as it always did.
check_case "control characters" "mv inbound \$'in\\tb\\001x'" $'in\tb\001x' \
  "$INJECT -e trace=openat -e inject=openat:error=EMFILE:when=@N:00FA0C1B.RSP@" \
  "Fatal Error - Exit (1)" 'vorquelin: in\tb\x01x/00FA0C1B.RSP: Too many open files'
# Written out, a line can grow past any console line: it stays whole.
controls=$(printf '\001%.0s' {1..60})
wanted=$ROOT/a-long-line-whole/$controls/Binkley.Cfg
check_case "a long line whole" 'rm Binkley.Cfg' inbound "BINKLEY='@DIR@/$controls/' timeout 30" \
  "Configuration File Path too long '$(display_case "$wanted")' - Exit (1)" \
  "vorquelin: Binkley.Cfg: No such file or directory; ${wanted//$'\001'/\\x01}: the path is too long"

# The old packet, swapped out for the new one, cannot be removed: the
# line names it as shown, standard error says why as the system does.
label="old packet undeletable"
dir=$ROOT/old-packet-undeletable
set_up 'mv inbound/00FA0C1B.RSP . && printf "Earlier.\r" >inbound/00FA0009.RSP &&
  "$VORQUELIN" inbound /P >/dev/null && mv 00FA0C1B.RSP inbound/' "$dir"
run_command "$dir" bash -c "$INJECT -e trace=unlink,unlinkat -e inject=unlink,unlinkat:error=EIO:when=1 \"\$@\" 2>'$dir.err'" \
  - "$VORQUELIN" inbound /P
err=$(cat "$dir.err")
expect_eq "$label: exit code" 1 "$rc"
expect_true "$label: the fatal line names the temporary as shown" \
  grep -qE "^Unable to Delete '$(display_case "$dir/inbound")/\.Vq-[^']*' - Exit \(1\)"$'\r'"\$" <<<"$out"
expect_true "$label: standard error has the system's reason" \
  grep -qE "^vorquelin: inbound/\.vq-[^:]*: Input/output error\$" <<<"$err"
expect_true "$label: the response is delivered and gone" test ! -e "$dir/inbound/00FA0C1B.RSP"

finish
