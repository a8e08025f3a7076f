# examples/binkd/after-session as binkd runs it (from "/", paths from the
# environment), again and again from two sessions that end together, while
# a mailer drops a response into the inbound every 50 ms for 20 seconds:
# the script's run and its toss under the inbound directory's lock lose no
# message and toss none twice. Every run and toss it logs ends well.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/crashmail.sh"
source "$(dirname "$0")/toss_race.sh"

SCRIPT=$(cd "$(dirname "$0")/../../examples/binkd" && pwd)/after-session
export VORQUELIN FTN_INBOUND=$INBOUND FTN_LOG=$ROOT/vorquelin.log
export TOSSER="crashmail SETTINGS $CM/crashmail.prefs TOSS"

# Until second $1 of the epoch: the script after every session of mailer
# $2, each exit code other than 0 noted in $ROOT/script.failed.
session_loop() {
  cd / || return
  while ((EPOCHSECONDS < $1)); do
    "$SCRIPT" || echo "$2: $?" >>"$ROOT/script.failed"
  done
}
export -f session_loop
export SCRIPT

end=$((EPOCHSECONDS + RACE_SECONDS))
start_loop drop_responses "$INBOUND" "$end"
start_loop session_loop "$end" a
start_loop session_loop "$end" b
wait
expect_eq "race: every script ended well" "" "$(cat "$ROOT/script.failed" 2>/dev/null)"
expect_true "race: messages tossed while the mailer dropped responses" test -n "$(ls "$CM/netmail")"

(cd / && timeout 60 "$SCRIPT")
expect_eq "last session: exit code" 0 $?
expect_eq "script: each run and toss logged exit code 0" "exit code 0" \
  "$(grep -o 'exit code [0-9]*' "$FTN_LOG" | sort -u)"
check_tossed_once "after-session"

finish
