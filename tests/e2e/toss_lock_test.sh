# A tosser that holds the inbound directory's lock loses nothing to a run:
# for 20 seconds a mailer drops a response into the inbound every 50 ms,
# packet-mode runs repeat, and CrashMail II tosses the inbound packet again
# and again under flock(1) on the inbound directory. After a last run and
# toss every response's text is in the netmail area exactly once.
#
# CrashMail reads the packet, closes it and deletes it by name much later;
# with TOSS_UNLOCKED=1 it tosses without the lock, and the test fails: runs
# find the packet deleted under them, and mostly the messages of a run that
# replaced the packet in between are lost.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/crashmail.sh"
source "$(dirname "$0")/toss_race.sh"

lock=(flock "$INBOUND")
label="toss under the lock"
if [ -n "${TOSS_UNLOCKED:-}" ]; then
  lock=()
  label="toss without the lock"
fi
TOSS=("${lock[@]}" crashmail SETTINGS "$CM/crashmail.prefs" TOSS)

# Until second $1 of the epoch: run after run on the inbound, each exit
# code other than 0 noted in $ROOT/convert.failed.
convert_loop() {
  cd "$ROOT" || return
  while ((EPOCHSECONDS < $1)); do
    timeout 60 "$VORQUELIN" "$INBOUND" /P >/dev/null || echo $? >>"$ROOT/convert.failed"
  done
}
# Until second $1 of the epoch: the toss "${@:2}" every 50 ms, each exit
# code other than 0 noted in $ROOT/toss.failed. The pause lets a waiting
# run in.
toss_loop() {
  local end=$1
  shift
  cd "$CM" || return
  while ((EPOCHSECONDS < end)); do
    "$@" >/dev/null 2>&1 || echo $? >>"$ROOT/toss.failed"
    sleep 0.05
  done
}
export -f convert_loop toss_loop
export VORQUELIN INBOUND CM

end=$((EPOCHSECONDS + RACE_SECONDS))
start_loop drop_responses "$INBOUND" "$end"
start_loop convert_loop "$end"
start_loop toss_loop "$end" "${TOSS[@]}"
wait
expect_eq "race: every run ended well" "" "$(cat "$ROOT/convert.failed" 2>/dev/null)"
expect_eq "race: every toss ended well" "" "$(cat "$ROOT/toss.failed" 2>/dev/null)"
expect_true "race: messages tossed while the mailer dropped responses" test -n "$(ls "$CM/netmail")"

run_command "$ROOT" timeout 60 "$VORQUELIN" "$INBOUND" /P
expect_eq "last run: exit code" 0 "$rc"
run_crashmail "last toss" "$CM" TOSS
check_tossed_once "$label"

finish
