# The inbound directory's sync after a batch's deletes goes with the next
# batch's syncs. Where they are synced one after another (io_uring and
# threads refused: the ring's syncs are no system calls, and strace counts
# a fault's calls thread by thread) that sync is failed: the run ends as a
# failed sync on its own ended it, the first batch's messages announced
# and in place, then the fatal line, and the next batch's responses are
# kept for the next run, which delivers them.
source "$(dirname "$0")/lib.sh" "$1"
need_strace

REFUSED=io_uring_setup,clone3,clone
REFUSAL='-e inject=io_uring_setup:error=EPERM -e inject=clone3,clone:error=EAGAIN'
# A full batch of 64 and two more.
RESPONSES=66

make_tree() {
  make_mailer "$1"
  for i in $(seq 1 $RESPONSES); do printf 'Response %d.\r\n' "$i" >"$1/inbound/$(printf '%08d.RSP' "$i")"; done
}

BT=$WORK/bt
make_tree "$BT"
make_tree "$BT.reference"
# The fsyncs of an undisturbed run, their descriptors' paths shown: the
# first of the inbound directory is the first batch's deletes'.
(cd "$BT.reference" && strace -f -qq -y -o "$WORK/fsyncs" -e trace=fsync,$REFUSED $REFUSAL \
  "$VORQUELIN" inbound >/dev/null)
nth=$(grep -o 'fsync([0-9]*<[^>]*>' "$WORK/fsyncs" | grep -nm1 "<$BT.reference/inbound>" | cut -d: -f1)
label="the first batch's deletes' sync failing"
expect_true "$label: found among $(grep -c 'fsync(' "$WORK/fsyncs") fsyncs" [ -n "$nth" ]
[ -n "$nth" ] || finish
run_command "$BT" timeout 60 strace -f -qq -o /dev/null -e trace=fsync,$REFUSED -e inject=fsync:error=EIO:when="$nth" \
  $REFUSAL "$VORQUELIN" inbound
expect_eq "$label: exit code" 1 "$rc"
expected=$'\r\n'"Creating $(display_case "$BT/netmail")/64.Msg from $(display_case "$BT/inbound")/00000064.Rsp"$'\r\n'
expected+="Unable to Write Directory '$(display_case "$BT/inbound")' - Exit (1)"$'\r\n'
expect_eq "$label: the last lines" "$expected" "${out: -${#expected}}"
expect_eq "$label: the second batch's responses kept" "00000065.RSP 00000066.RSP" "$(cd "$BT/inbound" && echo *)"
expect_eq "$label: the first batch's messages" 64 "$(netmail_entries "$BT/netmail" | wc -l)"
run_in "$BT" inbound
expect_eq "$label: the next run's exit code" 0 "$rc"
expect_eq "$label: every response delivered" "$RESPONSES" "$(netmail_entries "$BT/netmail" | wc -l)"
expect_eq "$label: no response left" "" "$(ls -A "$BT/inbound")"
finish
