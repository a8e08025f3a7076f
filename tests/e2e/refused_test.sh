# Responses the system refuses for good, on the built binary with a frozen
# clock: another user's in a sticky inbound, a read-only one, an immutable
# one, a mount point, each also through the rename's link-and-unlink
# fallback. Each is left where it is, under its own name, with one line on
# standard error, run after run, in both modes, and the responses around
# it are converted with exit code 0. Every run is under a timeout.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

need_strace
FAKETIME_LIBRARY=$(ls /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 2>/dev/null | head -n 1)
if [ -z "$FAKETIME_LIBRARY" ]; then
  echo "libfaketime is not installed: skipped"
  exit 77
fi
ROOT=$(cd "$WORK" && pwd -P)
use_nobody
NOBODY=(${AS_NOBODY[@]+"${AS_NOBODY[@]}"})
# The file systems mounted here, unmounted before the scratch directory
# goes, its immutable files made removable again.
mounted=()
trap 'for dir in ${mounted[@]+"${mounted[@]}"}; do umount -l "$dir"; done
  chattr -R -i "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT

# Where the immutable case lives: the scratch directory where its file
# system takes chattr +i, else a small ext4 image mounted there.
immutable_home() {
  IMMUTABLE_HOME=$ROOT/i
  mkdir -p "$IMMUTABLE_HOME"
  : >"$IMMUTABLE_HOME/probe"
  if chattr +i "$IMMUTABLE_HOME/probe" 2>/dev/null; then
    chattr -i "$IMMUTABLE_HOME/probe"
    return 0
  fi
  if [ "$(id -u)" -eq 0 ] && command -v mkfs.ext4 >/dev/null && truncate -s 8M "$ROOT/ext4.img" &&
    mkfs.ext4 -q "$ROOT/ext4.img" && mount -o loop "$ROOT/ext4.img" "$IMMUTABLE_HOME" 2>/dev/null; then
    mounted=("$IMMUTABLE_HOME" ${mounted[@]+"${mounted[@]}"})
    return 0
  fi
  IMMUTABLE_HOME=
}
immutable_home

# A fresh mailer $BT ($2, kept short: the inbound's paths must fit) with the refused response 00000002.RSP made as
# case $1 makes it; RUNNER is who runs the program there, and WHY what the
# run says of the response. Returns 1, with MISSING saying why, where this
# machine cannot make the case.
make_case() {
  BT=$2
  RUNNER=()
  rm -rf "$BT"
  make_mailer "$BT"
  printf 'Refused.\r\n' >"$BT/inbound/00000002.RSP"
  case $1 in
    read-only | sticky-*)
      # As root, nobody is the mailer's user; another user, the mailer's
      # user already.
      if [ "$(id -u)" -eq 0 ]; then
        if ((${#NOBODY[@]} == 0)); then
          MISSING=$NOBODY_MISSING
          return 1
        fi
        RUNNER=("${NOBODY[@]}")
        chown nobody "$BT/netmail"
        [ "$1" = read-only ] && chown -R nobody "$BT/inbound"
      elif [ "$1" != read-only ]; then
        MISSING="another user's file needs root"
        return 1
      fi
      ;;
  esac
  case $1 in
    read-only) chmod 444 "$BT/inbound/00000002.RSP" ;;
    sticky-0644) chmod 1777 "$BT/inbound" ;;
    sticky-0666) chmod 1777 "$BT/inbound" && chmod 666 "$BT/inbound/00000002.RSP" ;;
    immutable)
      if ! chattr +i "$BT/inbound/00000002.RSP" 2>/dev/null; then
        MISSING="chattr +i refused here (not root, or no file system that takes it)"
        return 1
      fi
      ;;
    mount-point)
      printf 'Refused.\r\n' >"$BT/mounted"
      if ! mount --bind "$BT/mounted" "$BT/inbound/00000002.RSP" 2>/dev/null; then
        MISSING="no bind mount here (not root, or no mount namespace of its own)"
        return 1
      fi
      mounted=("$BT/inbound/00000002.RSP" ${mounted[@]+"${mounted[@]}"})
      ;;
  esac
  return 0
}

# Case, the rename (the no-replace one, or its fallback forced) and what the
# run says of the refused response.
number=0
while IFS='|' read -r cause rename why; do
  home=$ROOT
  [ "$cause" = immutable ] && home=$IMMUTABLE_HOME
  for argument in "" /P; do
    label="$cause, $rename rename${argument:+ $argument}"
    number=$((number + 1))
    if [ -z "$home" ] || ! make_case "$cause" "$home/$number"; then
      skip "$label" "${MISSING:-chattr +i refused here and no ext4 image could be mounted}"
      continue
    fi
    force=()
    [ "$rename" = fallback ] && force=(strace -f -qq -o /dev/null -e trace=renameat2 -e inject=renameat2:error=EINVAL)
    told="vorquelin: inbound/00000002.RSP: $why, left where it is"
    stays=00000002.RSP
    [ -n "$argument" ] && stays+=$'\n00fa0068.pkt'
    for round in 1 2 3; do
      for name in 00000001.RSP 00000003.RSP BADREQ.TXT; do
        printf '%s of round %d.\r\n' "$name" "$round" >"$BT/inbound/$name"
        ((${#RUNNER[@]})) && chown nobody "$BT/inbound/$name"
      done
      run_command "$BT" timeout 30 ${RUNNER[@]+"${RUNNER[@]}"} ${force[@]+"${force[@]}"} \
        env LD_PRELOAD="$FAKETIME_LIBRARY" FAKETIME="1990-03-05 09:05:07" "$VORQUELIN" inbound $argument \
        2>"$BT.err"
      expect_eq "$label, run $round: exit code" 0 "$rc"
      expect_eq "$label, run $round: standard error" "$told" "$(cat "$BT.err")"
      expect_eq "$label, run $round: it alone stays, under its own name" "$stays" "$(LC_ALL=C ls -A "$BT/inbound")"
      expect_eq "$label, run $round: unchanged" "$(hex_printf 'Refused.\r\n')" "$(hex_of "$BT/inbound/00000002.RSP")"
      for name in 00000001.RSP 00000003.RSP BADREQ.TXT; do
        expect_eq "$label, run $round: $name converted once" 1 \
          "$(cat "$BT"/netmail/*.msg "$BT"/inbound/*.pkt 2>/dev/null | grep -a -o "$name of round $round" | wc -l)"
      done
    done
    expect_eq "$label: never converted" 0 "$(cat "$BT"/netmail/* "$BT"/inbound/*.pkt 2>/dev/null | grep -a -c Refused)"
    expect_eq "$label: the messages" "$([ -n "$argument" ] && echo 0 || echo 9)" \
      "$(netmail_entries "$BT/netmail" | wc -l)"
  done
done <<'EOF'
sticky-0644|no-replace|cannot be opened for reading and writing (Permission denied)
sticky-0666|no-replace|cannot be renamed (Operation not permitted)
sticky-0666|fallback|cannot be renamed (Operation not permitted)
read-only|no-replace|cannot be opened for reading and writing (Permission denied)
immutable|no-replace|cannot be opened for reading and writing (Operation not permitted)
mount-point|no-replace|cannot be renamed (Device or resource busy)
mount-point|fallback|cannot be renamed (Invalid cross-device link)
EOF

finish
