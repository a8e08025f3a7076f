# The built binary where the system is not the common one: the inbound
# and netmail directories on a FUSE mount (bindfs, whose attribute cache
# answers a name with what it was a moment ago) and on a FAT volume through
# FUSE (no no-replace rename, no hard links, no owners); a mount namespace
# with no /proc, or with something else there; and root in a user
# namespace that maps no owner of the tree. Each converts every response
# once, in both modes, and leaves no stray file; the last refuses, with a
# line that says why. Every run is under a timeout.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: mounts and namespaces need it: skipped"
  exit 77
fi
need_commands unshare timeout
source "$(dirname "$0")/delivery.sh"

ROOT=$(cd "$WORK" && pwd -P)
MOUNTS=()
# Mounts go before the scratch directory does.
trap 'for m in ${MOUNTS[@]+"${MOUNTS[@]}"}; do fusermount -u "$m" 2>/dev/null || umount -l "$m"; done; rm -rf "$WORK"' EXIT

use_responses() {
  RESPONSES=$ROOT/texts
  rm -rf "$RESPONSES"
  mkdir -p "$RESPONSES"
  printf 'Sorry, FILES.ZIP is not available here.\r\n' >"$RESPONSES/00FA0C1B.RSP"
  printf 'FILES.BBS\r\nREADME.TXT\r\n' >"$RESPONSES/00FA0C1C.RS0"
  printf 'No such magic name.\r' >"$RESPONSES/BADREQ.TXT"
}
use_responses

# A mailer BT whose inbound and netmail directories are those of
# directory $1, with the responses; its Binkley.Cfg is beside them, or
# where $2 says, and they are linked there.
fill_tree() {
  BT=${2:-$1}
  rm -rf "${1:?}"/inbound "$1"/netmail
  mkdir -p "$1/inbound" "$1/netmail" "$BT"
  [ "$BT" == "$1" ] || ln -sfn "$1/inbound" "$1/netmail" "$BT/"
  write_config "$BT/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $BT/netmail" "ADDRESS 2:250/104"
  cp "$RESPONSES"/* "$BT/inbound/"
}

# Runs the program in mailer $1 in mode $2, twice: the second run, a
# moment later (when a FUSE cache still remembers the first), finds
# nothing to do. Label $3.
convert_twice() {
  local dir=$1 argument=$2 label=$3 mode
  mode=$(mode_of "$argument")
  expect_bodies "$mode"
  run_command "$dir" timeout 60 "$VORQUELIN" inbound $argument 2>"$ROOT/err"
  expect_eq "$label: exit code" 0 "$rc"
  expect_eq "$label: nothing on standard error" "" "$(cat "$ROOT/err")"
  check_all_delivered "$label" "$dir" "$mode" 1
  run_command "$dir" timeout 60 "$VORQUELIN" inbound $argument 2>"$ROOT/err"
  expect_eq "$label, again: exit code" 0 "$rc"
  local line
  line=$(last_line)
  expect_eq "$label, again: nothing left to convert" "No Files Found." "${line#*..... }"
  check_all_delivered "$label, again" "$dir" "$mode" 1
}

# Mounts a FUSE file system with command $2... on directory $1.
fuse_mount() {
  local point=$1
  shift
  mkdir -p "$point"
  "$@" "$point" >/dev/null 2>&1 || return 1
  MOUNTS+=("$point")
}

if [ ! -c /dev/fuse ]; then
  skip "FUSE mounts" "there is no /dev/fuse"
else
  # --- bindfs -----------------------------------------------------------
  if ! command -v bindfs >/dev/null 2>&1; then
    skip "bindfs" "bindfs is not installed"
  elif mkdir -p "$ROOT/real" && fuse_mount "$ROOT/bind" bindfs "$ROOT/real"; then
    for argument in "" /P; do
      fill_tree "$ROOT/bind"
      convert_twice "$BT" "$argument" "bindfs${argument:+ $argument}"
    done
  else
    skip "bindfs" "the mount failed (no FUSE here)"
  fi

  # --- FAT through fusefat --------------------------------------------------
  # As root, and on a bindfs mount of it that shows every file as nobody's:
  # the owner change that FAT cannot make is moot.
  if ! command -v fusefat >/dev/null 2>&1 || ! command -v mkfs.vfat >/dev/null 2>&1; then
    skip "FAT" "fusefat or mkfs.vfat is not installed"
  elif mkfs.vfat -C "$ROOT/fat.img" 8192 >/dev/null 2>&1 && fuse_mount "$ROOT/fat" fusefat -o rw+ "$ROOT/fat.img"; then
    for argument in "" /P; do
      fill_tree "$ROOT/fat" "$ROOT/fatmailer"
      convert_twice "$BT" "$argument" "FAT${argument:+ $argument}"
    done
    # Stored messages killed at each step of the checked rename (the
    # look, the rename) and at each delete, each on a fresh volume:
    # nothing is lost, and the next run delivers all. (Not packets:
    # fusefat puts a write into a file's existing data at the wrong
    # offset, and the next run's append to the packet comes out broken.)
    if strace -f -qq -o /dev/null true 2>/dev/null; then
      expect_bodies stored
      for call in newfstatat renameat unlinkat; do
        for ((nth = 1; ; nth++)); do
          label="FAT, killed at $call #$nth"
          if ((nth > 300)); then
            fail "$label: the run never got past it"
            break
          fi
          fusermount -u "$ROOT/fat"
          mkfs.vfat -C "$ROOT/fresh.img" 8192 >/dev/null 2>&1 && mv "$ROOT/fresh.img" "$ROOT/fat.img"
          fusefat -o rw+ "$ROOT/fat.img" "$ROOT/fat" >/dev/null 2>&1
          fill_tree "$ROOT/fat" "$ROOT/fatmailer"
          # The outer shell takes the kill's report with it.
          ( (cd "$BT" && exec timeout 60 strace -f -qq -o /dev/null -e trace="$call" \
            -e inject="$call":signal=KILL:when="$nth" "$VORQUELIN" inbound >/dev/null)
            exit $?) 2>/dev/null
          # An undisturbed run: the call had no such occurrence.
          [ "$?" -eq 0 ] && break
          check_nothing_lost "$label" "$BT"
          run_command "$BT" timeout 60 "$VORQUELIN" inbound 2>/dev/null
          expect_eq "$label: next run, exit code" 0 "$rc"
          check_all_delivered "$label: next run" "$BT" stored 2
        done
      done
    else
      skip "FAT, killed at each step" "strace cannot trace here"
    fi
    if id nobody >/dev/null 2>&1 && command -v bindfs >/dev/null 2>&1 &&
      fuse_mount "$ROOT/fatnobody" bindfs --force-user=nobody "$ROOT/fat"; then
      for argument in "" /P; do
        fill_tree "$ROOT/fatnobody" "$ROOT/fatnobodymailer"
        convert_twice "$BT" "$argument" "FAT shown as nobody's${argument:+ $argument}"
      done
    else
      skip "FAT shown as nobody's" "no user nobody, no bindfs, or its mount failed"
    fi
  else
    skip "FAT" "the volume could not be made or mounted (no FUSE here)"
  fi
fi

# --- No /proc, or another file system there ----------------------------------
# The stored messages are unnamed temporaries, named by their descriptor.
# strace refuses that (as an older kernel, or root in a user namespace,
# does), so that the link goes through /proc/self/fd: with no /proc, a
# tmpfs on it, or another process's descriptors mounted on this one's, the
# messages are written as named temporaries, and no file that another
# descriptor leads to takes a message's name.
secret=$ROOT/secret
printf 'root only\r\n' >"$secret"
chmod 600 "$secret"
sleeper_fds=''
for ((fd = 3; fd < 40; fd++)); do sleeper_fds+=" $fd<\"\$secret\""; done
eval "sleep 300 $sleeper_fds &"
sleeper=$!
declare -A PROC_SETUP=(
  ["no /proc"]='umount -l /proc'
  ["a tmpfs on /proc"]='mount -t tmpfs none /proc && mkdir -p /proc/self/fd && for i in $(seq 3 40); do ln -s "$SECRET" /proc/self/fd/$i; done'
  ["another process's descriptors"]='mount --bind /proc/$SLEEPER/fd /proc/$$/fd'
)
if ! strace -f -qq -o /dev/null true 2>/dev/null; then
  skip "/proc set-ups" "strace cannot trace here"
elif ! unshare -m --propagation private true 2>/dev/null; then
  skip "/proc set-ups" "no mount namespace can be made here"
else
  expect_bodies stored
  for setup in "${!PROC_SETUP[@]}"; do
    if [ "$setup" != "another process's descriptors" ] && grep -qa __asan_init "$VORQUELIN"; then
      skip "$setup" "the sanitizers' runtime cannot start without the kernel's /proc"
      continue
    fi
    fill_tree "$ROOT/proc"
    out=$(cd "$BT" && SECRET=$secret SLEEPER=$sleeper timeout 60 unshare -m --propagation private \
      strace -f -qq -o /dev/null -e trace=linkat -e inject=linkat:error=ENOENT:when=1 \
      sh -c "${PROC_SETUP[$setup]} && exec \"\$0\" inbound" "$VORQUELIN" 2>"$ROOT/err"; printf 'rc=%d' $?)
    rc=${out##*rc=}
    expect_eq "$setup: exit code" 0 "$rc"
    expect_eq "$setup: nothing on standard error" "" "$(cat "$ROOT/err")"
    check_all_delivered "$setup" "$BT" stored 1
    expect_eq "$setup: no message is the other file" "" "$(grep -l 'root only' "$BT"/netmail/* 2>/dev/null)"
  done
fi
kill "$sleeper" 2>/dev/null
wait "$sleeper" 2>/dev/null

# --- Root in a user namespace that maps no owner of the tree --------------
# Root's files there would be the owner's, but the owner has no number in
# the namespace: the run refuses before any message, and says why.
if ! id nobody >/dev/null 2>&1 || ! unshare -r true 2>/dev/null; then
  skip "user namespace" "no user nobody, or no user namespace can be made here"
else
  for argument in "" /P; do
    label="unmapped owner${argument:+ $argument}"
    fill_tree "$ROOT/userns"
    chown -R nobody: "$BT"
    chmod 777 "$BT/inbound" "$BT/netmail"
    chmod 666 "$BT"/inbound/*
    run_command "$BT" timeout 60 unshare -r "$VORQUELIN" inbound $argument 2>"$ROOT/err"
    expect_eq "$label: exit code" 1 "$rc"
    expect_true "$label: the line says why" grep -q "not mapped in this user namespace" "$ROOT/err"
    check_nothing_lost "$label" "$BT"
    expect_eq "$label: nothing made in the netmail directory" "" "$(ls -A "$BT/netmail")"
    expect_eq "$label: nothing made in the inbound" "00FA0C1B.RSP 00FA0C1C.RS0 BADREQ.TXT" "$(echo $(ls -A "$BT/inbound"))"
  done
fi

finish
