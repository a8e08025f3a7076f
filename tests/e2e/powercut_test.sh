# A power cut right after a run, on a real file system: the run works on
# an ext4 image behind a loop device, the image is copied the moment the
# run has ended (what reached the device by then is what a cut keeps), and
# the copy is mounted, its journal replayed. Everything the run reported
# done must be in the copy: every message whole, no response left, and the
# MSGID state holding the serials of them all.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/delivery.sh"

IMAGE=$WORK/disk.img
CUT=$WORK/cut.img
MOUNT=$WORK/mnt
mkdir -p "$MOUNT"
trap 'umount "$MOUNT" 2>/dev/null; rm -rf "$WORK"' EXIT

# A fresh file system in $IMAGE.
make_image() {
  rm -f "$IMAGE"
  truncate -s 64M "$IMAGE" && mkfs.ext4 -q -F "$IMAGE"
}

# Root in a container may still be refused loop devices or mounts: try one.
if [ "$(id -u)" -ne 0 ] || ! command -v mkfs.ext4 >/dev/null || ! command -v losetup >/dev/null ||
  ! losetup -f >/dev/null 2>&1 || ! make_image || ! mount -o loop "$IMAGE" "$MOUNT" 2>/dev/null; then
  echo "needs root, mkfs.ext4 and a loop device it may mount: skipped"
  exit 77
fi
umount "$MOUNT"

RESPONSES=$WORK/responses
mkdir -p "$RESPONSES"
# More than a batch: the first batch's deletes are synced with the second's files.
for i in $(seq 1 70); do printf 'Response %d: FILE%d.ZIP is not here.\r\n' "$i" "$i" >"$RESPONSES/$(printf '%08X.RSP' "$i")"; done
printf 'No such magic name.\r' >"$RESPONSES/BADREQ.TXT"

# Stored messages are synced together through io_uring, or through each way
# it falls back to, forced by refusing the ways before it (strace's
# options); a packet is synced alone.
declare -A REFUSAL=([ring]='' [threads]='-e trace=io_uring_setup -e inject=io_uring_setup:error=EPERM'
  [loop]='-e trace=io_uring_setup,clone3,clone -e inject=io_uring_setup:error=EPERM -e inject=clone3,clone:error=EAGAIN')
RUNS="|ring /P|ring"
if command -v strace >/dev/null; then RUNS+=" |threads |loop"; else echo "no strace: the fallback ways untried"; fi

for run in $RUNS; do
  argument=${run%|*} way=${run#*|}
  mode=stored
  [ -n "$argument" ] && mode=packet
  label="$mode ($way)"
  rm -f "$CUT"
  # Unmounted, the mount point is an empty directory of the scratch tree:
  # a run there would pass without any power cut.
  if ! make_image || ! mount -o loop "$IMAGE" "$MOUNT"; then
    fail "$label: the image cannot be made and mounted"
    continue
  fi
  BT=$MOUNT/bt
  make_mailer "$BT"
  cp "$RESPONSES"/* "$BT/inbound/"
  sync -f "$BT"
  if [ "$way" == ring ]; then
    run_command "$BT" timeout 30 "$VORQUELIN" inbound $argument
  else
    run_command "$BT" timeout 30 strace -f -qq -o /dev/null ${REFUSAL[$way]} "$VORQUELIN" inbound $argument
  fi
  cp "$IMAGE" "$CUT"
  expect_eq "$label: exit code" 0 "$rc"
  umount "$MOUNT"
  if ! mount -o loop "$CUT" "$MOUNT"; then
    fail "$label: the copy cannot be mounted"
    continue
  fi
  expect_bodies "$mode"
  check_all_delivered "$label, power cut after the run" "$BT" "$mode" 1
  # The MSGID state kept the highest serial a message of the copy has: the
  # next run repeats none.
  highest=$(cat "$BT"/netmail/*.msg "$BT"/inbound/*.pkt 2>/dev/null | grep -ao $'\x01MSGID: 2:250/104 [0-9A-Fa-f]\{8\}' |
    sed 's/.* //' | tr a-f A-F | sort | tail -n 1)
  expect_eq "$label: the MSGID state after the cut" "$highest" "$(cat "$BT/netmail/.vq-msgid" 2>/dev/null)"
  umount "$MOUNT"
done
finish
