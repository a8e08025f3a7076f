# Disturbances short of a crash, on the built binary: a response appended
# to while it is converted stays; a directory that cannot be read ends the
# run; a temporary whose set-up fails is not left behind; a file system that
# cannot sync a directory changes nothing; a console closed early does not
# stop it; a failed close of Binkley.Cfg changes nothing; running out of
# memory is one fatal line.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

need_strace
source "$(dirname "$0")/delivery.sh"

ROOT=$(cd "$WORK" && pwd -P)
RESPONSES=$ROOT/responses
mkdir -p "$RESPONSES"
printf 'Sorry, FILES.ZIP is not available here.\r\n' >"$RESPONSES/00FA0001.RSP"
printf 'FILES.BBS\r\nREADME.TXT\r\n' >"$RESPONSES/00FA0002.RSP"
printf 'No such magic name.\r' >"$RESPONSES/BADREQ.TXT"

# Mailer $1 with the responses.
make_tree() {
  rm -rf "$1"
  make_mailer "$1"
  cp "$RESPONSES"/* "$1/inbound/"
}

starts_with() { [[ $1 == "$2"* ]]; }
ends_with() { [[ $1 == *"$2" ]]; }

# The child processes of process $1.
# (the kernel's list ends in a blank, which the word splitting drops).
children_of() {
  local pids
  pids=$(cat /proc/"$1"/task/*/children 2>/dev/null)
  echo $pids
}

# The file position of process $1 in file $2; empty while it has no such file open.
position_in() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    if [ "$(readlink "$fd")" == "$2" ]; then
      sed -n 's/^pos:[[:space:]]*//p' "/proc/$1/fdinfo/${fd##*/}"
      return
    fi
  done
}

# --- A response appended to between its read and its delete stays --------
# The run is held for a second at its first sync; the mailer appends once the
# run has read the whole response (or once the run is over).
for argument in "" /P; do
  mode=stored
  [ -n "$argument" ] && mode=packet
  label="appended while converted ($mode)"
  BT=$ROOT/appended$mode
  make_mailer "$BT"
  response=$BT/inbound/00FA0C1B.RSP
  first=$'Sorry, FILES.ZIP is not available here.\r\n'
  more=$'Try FILES.\r\n'
  printf '%s' "$first" >"$response"
  (cd "$BT" && exec timeout 30 strace -f -qq -o /dev/null -e trace=fsync,fdatasync \
    -e inject=fsync,fdatasync:delay_enter=1000000:when=1 "$VORQUELIN" inbound $argument >/dev/null) &
  runner=$!
  while kill -0 "$runner" 2>/dev/null; do
    program=$(children_of "$(children_of "$runner")")
    [ -n "$program" ] && [ "$(position_in "$program" "$response")" == ${#first} ] && break
    # In packet mode the response is closed once read, and the run is held
    # at the sync of its packet, which it keeps open until then.
    [ -n "$program" ] && [ -n "$argument" ] && [ -z "$(position_in "$program" "$response")" ] &&
      ls -l /proc/"$program"/fd 2>/dev/null | grep -q "$BT/inbound/\.vq-" && break
    sleep 0.01
  done
  printf '%s' "$more" >>"$response"
  wait "$runner"
  expect_true "$label: run ended" test $? -le 1
  # The response was claimed before its message was begun: the text
  # appended under its name is a response of its own.
  kept=$more
  expect_eq "$label: the response stays, appended text included" "$(hex_printf '%s' "$kept")" \
    "$(hex_of "$response" 2>/dev/null)"
  RESPONSES=$ROOT/appended-texts$mode
  mkdir -p "$RESPONSES"
  printf '%s' "$first" >"$RESPONSES/00FA0C1B.RSP"
  expect_bodies "$mode"
  read_messages "$BT"
  expect_eq "$label: its message, of the text read, is kept" 1 "${COUNT[${BODY_OF[00FA0C1B.RSP]}]:-0}"
  printf '%s' "$kept" >"$RESPONSES/00FA0C1B.RSP"
  expect_bodies "$mode"
  run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument
  expect_eq "$label: next run exit code" 0 "$rc"
  read_messages "$BT"
  expect_eq "$label: the next run converts the whole response" 1 "${COUNT[${BODY_OF[00FA0C1B.RSP]}]:-0}"
  expect_true "$label: and deletes it" test ! -e "$response"
  RESPONSES=$ROOT/responses
done

# --- A directory that cannot be read -------------------------------------
# EIO at the first and at the second (last) read of each directory listing:
# the inbound's in both modes, the netmail directory's for stored messages.
for argument in "" /P; do
  BT=$ROOT/unreadable
  make_tree "$BT"
  (cd "$BT" && timeout 30 strace -f -qq -y -o "$ROOT/listing.trace" -e trace=getdents64 "$VORQUELIN" inbound $argument >/dev/null)
  for directory in inbound netmail; do
    calls=$(grep -n "^[0-9]* *getdents64([0-9]*<$BT/$directory>" "$ROOT/listing.trace" | head -n 2 | cut -d: -f1)
    [ "$directory" == netmail ] && [ -n "$argument" ] && continue
    expect_eq "listing of $directory${argument:+ $argument}: two getdents64 calls of its first listing" 2 "$(wc -w <<<"$calls")"
    for n in $calls; do
      label="EIO at getdents64 #$n, listing $directory${argument:+ $argument}"
      make_tree "$BT"
      run_command "$BT" timeout 30 strace -f -qq -o /dev/null -e trace=getdents64 -e inject=getdents64:error=EIO:when="$n" \
        "$VORQUELIN" inbound $argument
      fatal="Unable to Read Directory '$(display_case "$BT/$directory")' - Exit (1)"$'\r\n'
      expect_true "$label: console starts with the scan line" starts_with "$out" "${BANNER}Scanning Directory: $(display_case "$BT/inbound")....."
      expect_true "$label: console ends with $(printf %q "$fatal")" ends_with "$out" "$fatal"
      expect_eq "$label: exit code" 1 "$rc"
      expect_eq "$label: every response in place" "00FA0001.RSP 00FA0002.RSP BADREQ.TXT" "$(cd "$BT/inbound" && echo *)"
      expect_eq "$label: nothing written" "|" "$(netmail_entries "$BT/netmail")|$(hidden_in "$BT/inbound")"
    done
  done
done

# --- A temporary whose set-up fails --------------------------------------
# EIO at the lock and at the stat that follow the create of the packet's
# named temporary (a message's has no name, and no set-up): the run ends,
# and nothing of the temporary is left.
for argument in /P; do
  BT=$ROOT/setup
  make_tree "$BT"
  (cd "$BT" && timeout 30 strace -f -qq -o "$ROOT/setup.trace" -e trace=%file,%desc "$VORQUELIN" inbound $argument >/dev/null)
  # "call N" for the two calls after the create, N counting the calls of
  # that name from the program's start, as strace's inject does.
  calls=$(awk '{ sub(/^[0-9]+ +/, ""); call = $0; sub(/\(.*/, "", call); count[call]++ }
    created && left > 0 { print call, count[call]; left-- }
    !created && /O_CREAT\|O_EXCL/ { created = 1; left = 2 }' "$ROOT/setup.trace")
  expect_eq "temporary set-up${argument:+ $argument}: two calls after the create" 2 "$(wc -l <<<"$calls")"
  fatal="Unable to Open MSG file '$(display_case "$BT/netmail/1.msg")' - Exit (1)"$'\r\n'
  [ -n "$argument" ] && fatal="Unable to Open PKT file '$(display_case "$BT/inbound/$PACKET")' - Exit (1)"$'\r\n'
  while read -r call n; do
    label="EIO at $call #$n after the create${argument:+ $argument}"
    make_tree "$BT"
    run_command "$BT" timeout 30 strace -f -qq -o /dev/null -e trace="$call" -e inject="$call":error=EIO:when="$n" \
      "$VORQUELIN" inbound $argument
    expect_eq "$label: exit code" 1 "$rc"
    expect_true "$label: console ends with $(printf %q "$fatal")" ends_with "$out" "$fatal"
    expect_eq "$label: every response in place" "00FA0001.RSP 00FA0002.RSP BADREQ.TXT" "$(cd "$BT/inbound" && echo *)"
    expect_eq "$label: nothing written, no temporary left" "|" "$(netmail_entries "$BT/netmail")|$(hidden_in "$BT/inbound")"
  done <<<"$calls"
done

# --- A file system that cannot sync a directory --------------------------
# Every directory sync (the program's only fsync) refused as such file
# systems refuse it counts as done: console and files as undisturbed. EIO
# still ends the run.
for argument in "" /P; do
  mode=stored
  [ -n "$argument" ] && mode=packet
  expect_bodies "$mode"
  BT=$ROOT/dirsync
  make_tree "$BT"
  run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument
  undisturbed=$out
  for refusal in EINVAL:0 EOPNOTSUPP:0 EIO:1; do
    error=${refusal%:*}
    label="directory syncs failing with $error${argument:+ $argument}"
    make_tree "$BT"
    run_command "$BT" timeout 30 strace -f -qq -o "$ROOT/dirsync.trace" -e trace=fsync -e inject=fsync:error="$error" \
      "$VORQUELIN" inbound $argument
    expect_eq "$label: exit code" "${refusal#*:}" "$rc"
    expect_true "$label: a sync was refused" grep -q "INJECTED" "$ROOT/dirsync.trace"
    if [ "$rc" -eq 0 ]; then
      expect_eq "$label: console as undisturbed" "$undisturbed" "$out"
      check_all_delivered "$label" "$BT" "$mode" 1
    else
      check_nothing_lost "$label" "$BT"
    fi
  done
done

# --- A console closed early ----------------------------------------------
# SIGPIPE restored to its default, as a shell started from cron has it.
for argument in "" /P; do
  mode=stored
  [ -n "$argument" ] && mode=packet
  expect_bodies "$mode"
  for console in "head -c 100" "closed pipe"; do
    label="console $console${argument:+ $argument}"
    BT=$ROOT/console
    make_tree "$BT"
    if [ "$console" == "closed pipe" ]; then
      run_command "$BT" python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
print(subprocess.run(sys.argv[1:], stdout=w).returncode)' env --default-signal=PIPE timeout 30 "$VORQUELIN" inbound $argument
      status=${out%$'\n'}
    else
      run_command "$BT" bash -c 'env --default-signal=PIPE timeout 30 "$@" | head -c 100 >/dev/null; echo "${PIPESTATUS[0]}"' \
        bash "$VORQUELIN" inbound $argument
      status=${out%$'\n'}
    fi
    expect_eq "$label: exit code" 0 "$status"
    check_all_delivered "$label" "$BT" "$mode" 1
  done
done

# --- A failed close of Binkley.Cfg ----------------------------------------
# The same run, undisturbed and with EIO at the close of the configuration:
# with responses and with none.
for responses in with none; do
  label="failed close of Binkley.Cfg, responses: $responses"
  BT=$ROOT/config
  make_tree "$BT"
  [ "$responses" == none ] && rm "$BT"/inbound/*
  (cd "$BT" && timeout 30 strace -f -qq -y -o "$ROOT/close.trace" -e trace=close "$VORQUELIN" inbound >/dev/null)
  n=$(grep -n "^[0-9]* *close([0-9]*<$BT/Binkley.Cfg>" "$ROOT/close.trace" | cut -d: -f1)
  expect_eq "$label: the configuration closed once" 1 "$(wc -w <<<"$n")"
  make_tree "$BT"
  [ "$responses" == none ] && rm "$BT"/inbound/*
  run_command "$BT" timeout 30 "$VORQUELIN" inbound
  expected="$out|$rc|$(ls "$BT/inbound" "$BT/netmail")"
  make_tree "$BT"
  [ "$responses" == none ] && rm "$BT"/inbound/*
  run_command "$BT" timeout 30 strace -f -qq -o /dev/null -e trace=close -e inject=close:error=EIO:when="${n:-1}" "$VORQUELIN" inbound
  expect_eq "$label: console, exit code and files as undisturbed" "$expected" "$out|$rc|$(ls "$BT/inbound" "$BT/netmail")"
done

# --- Out of memory ---------------------------------------------------------
# 50,000 responses in an address space that holds the program but not
# their names: the run says so once and keeps every response. The space is
# half a megabyte above the least, in steps of that, in which a run of one
# response does its job: how much the program takes depends on how it was
# linked. A sanitizer's runtime cannot start in so small a space.
if grep -q __asan_init "$VORQUELIN"; then
  echo "skipped: out of memory (a sanitized build)"
else
  BT=$ROOT/memory
  space=''
  for kib in $(seq 2000 500 8000); do
    rm -rf "$BT"
    make_mailer "$BT"
    printf 'One response.\r\n' >"$BT/inbound/00000001.RSP"
    run_command "$BT" bash -c 'ulimit -v "$1" && shift && exec timeout 60 "$@" 2>/dev/null' - "$kib" "$VORQUELIN" inbound
    [ "$rc" == 0 ] && [ -z "$(ls "$BT/inbound")" ] && space=$((kib + 500)) && break
  done
  expect_true "out of memory: a run of one response in at most 8 MB (least: ${space:-none})" test -n "$space"
  rm -rf "$BT"
  make_mailer "$BT"
  (cd "$BT/inbound" && seq 1 50000 | xargs printf '%08X.RSP\n' | xargs touch)
  for argument in "" /P; do
    label="out of memory${argument:+ $argument} in ${space:-8500} KiB"
    run_command "$BT" bash -c 'ulimit -v "$1" && shift && exec timeout 60 "$@" 2>/dev/null' - "${space:-8500}" \
      "$VORQUELIN" inbound $argument
    expect_eq "$label: exit code" 1 "$rc"
    expect_true "$label: one fatal line, the last" ends_with "$out" $'..... Out of Memory - Exit (1)\r\n'
    expect_eq "$label: every response kept" 50000 "$(find "$BT/inbound" -name '*.RSP' | wc -l)"
    expect_eq "$label: nothing written" "" "$(netmail_entries "$BT/netmail"; find "$BT/inbound" ! -name '*.RSP' -type f)"
  done
fi

finish
