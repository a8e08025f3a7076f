# Helpers of the tests that race packet-mode runs, a real CrashMail toss
# and a mailer dropping response files into one inbound directory. Sourced
# after lib.sh and crashmail.sh.

for tool in crashmail flock python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

ROOT=$(cd "$WORK" && pwd -P)
FTN="python3 -S $(realpath "$(dirname "${BASH_SOURCE[0]}")")/ftn.py"
# How long the mailer drops responses while the others run.
RACE_SECONDS=20
# CrashMail's set-up; its inbound is the one the runs and the mailer share.
CM=$ROOT/cm
INBOUND=$CM/in
crashmail_setup "$CM" 2:250/104 "$CM/netmail"
# The netmail directory is named because it must be; packet-mode runs leave
# it empty.
mkdir -p "$ROOT/etc" "$ROOT/netmail"
write_config "$ROOT/etc/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $ROOT/netmail" "ADDRESS 2:250/104"
export BINKLEY=$ROOT/etc/

# The text of the n-th response the mailer drops.
response_text() { printf 'Response %d of the mailer: FILE%04d.ZIP is not available here.\r\n' "$1" "$1"; }
# Its name: 8.3, unique, a response to every run.
response_name() { printf '%08X.RSP' "$1"; }

# The mailer: until second $2 of the epoch, one response every 50 ms into
# inbound $1, each written under a temporary name and renamed in whole, as
# a mailer receives files. Leaves the count in $ROOT/dropped.
drop_responses() {
  local inbound=$1 end=$2 n=0
  while ((EPOCHSECONDS < end)); do
    n=$((n + 1))
    response_text "$n" >"$inbound/receive.tmp"
    mv "$inbound/receive.tmp" "$inbound/$(response_name "$n")"
    sleep 0.05
  done
  echo "$n" >"$ROOT/dropped"
}
export -f response_text response_name drop_responses
export ROOT

# Runs the loop "$@" in the background, killed with all it started after
# 60 s should it hang.
start_loop() { timeout 60 bash -c '"$@"' loop "$@" & }

# The messages of the netmail area after the last toss: every dropped
# response's text tossed there exactly once, or the response still in the
# inbound; no other text, nothing half written, no packet left in the
# inbound and nothing in the bad area; CrashMail logged no error. Which
# responses were lost and which came twice, with their counts, on failure.
check_tossed_once() {
  local label=$1 dropped n name digest file body count lost='' twice='' malformed='' other=0
  local -A count_of=() expected=()
  dropped=$(cat "$ROOT/dropped")
  local messages=("$CM"/netmail/*.msg)
  if [ -e "${messages[0]}" ]; then
    while IFS=$'\t' read -r file body; do
      if [[ $body == malformed:* ]]; then
        malformed+="${file##*/} $body; "
      else
        count_of[$body]=$((${count_of[$body]:-0} + 1))
      fi
    done < <($FTN digests "${messages[@]}")
  fi
  for n in $(seq 1 "$dropped"); do
    name=$(response_name "$n")
    digest=$({ response_text "$n"; printf '\r--- Vorquelin(p) v%s \r' "$VERSION"; } | sha256sum | cut -d' ' -f1)
    expected[$digest]=1
    count=${count_of[$digest]:-0}
    if ((count == 0)) && [ ! -e "$INBOUND/$name" ]; then
      lost+="$name "
    elif ((count > 1)); then
      twice+="$name:$count "
    fi
  done
  for digest in "${!count_of[@]}"; do [ -n "${expected[$digest]:-}" ] || other=$((other + 1)); done
  echo "$label: $dropped responses dropped, lost: $(wc -w <<<"$lost"), more than once: $(wc -w <<<"$twice")"
  expect_true "$label: the mailer dropped responses" test "$dropped" -gt 0
  expect_eq "$label: responses lost" "" "$lost"
  expect_eq "$label: responses tossed more than once, with the count" "" "$twice"
  expect_eq "$label: messages of another text" 0 "$other"
  expect_eq "$label: messages half written" "" "$malformed"
  expect_eq "$label: no packet left in the inbound" "" "$(cd "$INBOUND" && ls | grep -iv '\.rsp$')"
  expect_eq "$label: nothing in the bad area" "" "$(ls "$CM/bad")"
  expect_eq "$label: no error in the crashmail log" "" "$(grep '^[!%]' "$CM/crashmail.log")"
}
