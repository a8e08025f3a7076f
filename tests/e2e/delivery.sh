# Helpers of the delivery tests (faults, kills, parallel runs): mailer
# directories and the checks that no response is lost or converted twice.
# Sourced after lib.sh; the script sets RESPONSES to the directory of the
# original responses and calls expect_bodies.

need_commands python3
PYTHON=$(python3 -c 'import sys; print(sys.executable)')
# -S skips the site packages: it halves the start of each of the many checks.
FTN="$PYTHON -S $(realpath "$(dirname "${BASH_SOURCE[0]}")")/ftn.py"
PACKET=00fa0068.pkt
shopt -s nullglob
EXTRA_BODIES=()

# BODY_OF[name]: the digest of the message body (as ftn.py digests shows
# it) of each response in $RESPONSES, for messages with the tear line of mode $1
# ("stored" or "packet").
expect_bodies() {
  local tear=$'\r--- Vorquelin v'"$VERSION"$' \r' file
  [ "$1" == packet ] && tear=$'\r--- Vorquelin(p) v'"$VERSION"$' \r'
  declare -gA BODY_OF=()
  for file in "$RESPONSES"/*; do
    BODY_OF[${file##*/}]=$({ tr -d '\0' <"$file"; printf '%s' "$tear"; } | sha256sum | cut -d' ' -f1)
  done
}

# The mode of a run with second argument $1.
mode_of() { if [ -n "$1" ]; then echo packet; else echo stored; fi; }

# The last console line of the run, without its CR LF.
last_line() {
  local text=${out%$'\r\n'}
  printf '%s' "${text##*$'\r\n'}"
}

# The digest ftn.py gives the body of the message of text $2 in mode $1.
text_digest() {
  local tear=$'\r--- Vorquelin v'"$VERSION"$' \r'
  [ "$1" == packet ] && tear=$'\r--- Vorquelin(p) v'"$VERSION"$' \r'
  { printf '%s' "$2" | tr -d '\0'; printf '%s' "$tear"; } | sha256sum | cut -d' ' -f1
}

# How many messages of mailer $1 have the body of text $3 in mode $2.
count_of() {
  read_messages "$1"
  echo "${COUNT[$(text_digest "$2" "$3")]:-0}"
}

# COUNT[digest]: how many messages of mailer $1 (its netmail/*.msg and its
# inbound packet) have that body; MALFORMED names the files that are not
# complete messages or well-formed packets.
read_messages() {
  local files=("$1"/netmail/*.msg) file body
  [ -e "$1/inbound/$PACKET" ] && files+=("$1/inbound/$PACKET")
  declare -gA COUNT=()
  MALFORMED=''
  ((${#files[@]})) || return 0
  while IFS=$'\t' read -r file body; do
    if [[ $body == malformed:* ]]; then
      MALFORMED+="${file##*/} $body; "
    else
      COUNT[$body]=$((${COUNT[$body]:-0} + 1))
    fi
  done < <($FTN digests "${files[@]}")
}

# Hidden entries (temporaries, locks) of directory $1, but the MSGID state
# the runs keep there.
hidden_in() {
  local entries=("$1"/.[!.]* "$1"/..?*) kept=() entry
  for entry in "${entries[@]##*/}"; do [ "$entry" == .vq-msgid ] || kept+=("$entry"); done
  printf '%s' "${kept[*]}"
}

# What holds at any instant, even after a kill: every response is still in
# the inbound unchanged (under its name, or claimed under .vq-claim-N.NAME,
# which the next run puts back), or its message is complete; no file half
# written.
check_nothing_lost() {
  local label=$1 dir=$2 name file changed='' lost=''
  read_messages "$dir"
  expect_eq "$label: no message file or packet half written" "" "$MALFORMED"
  for name in "${!BODY_OF[@]}"; do
    file=$dir/inbound/$name
    [ -e "$file" ] || file=$dir/inbound/.vq-claim-1.$name
    if [ -e "$file" ]; then
      cmp -s "$RESPONSES/$name" "$file" || changed+="$name "
    elif [ "${COUNT[${BODY_OF[$name]}]:-0}" -eq 0 ]; then
      lost+="$name "
    fi
  done
  expect_eq "$label: responses kept unchanged" "" "$changed"
  expect_eq "$label: responses deleted without their complete message" "" "$lost"
}

# What holds after a run that ended normally, in mode $3 of mailer $2:
# no response left, each one's message there at least once and at most $4
# times, no message of another text but those of EXTRA_BODIES (bodies that
# were there before, once each), no hidden file left, nothing half written.
check_all_delivered() {
  local label=$1 dir=$2 mode=$3 most=$4 name body count left='' wrong=''
  read_messages "$dir"
  expect_eq "$label: no message file or packet half written" "" "$MALFORMED"
  local -A known=()
  for name in "${!BODY_OF[@]}"; do
    body=${BODY_OF[$name]}
    known[$body]=1
    count=${COUNT[$body]:-0}
    [ -e "$dir/inbound/$name" ] && left+="$name "
    ((count >= 1 && count <= most)) || wrong+="$name:$count "
  done
  expect_eq "$label: responses whose message is not there once (at most $most times), with the count" "" "$wrong"
  expect_eq "$label: no response left" "" "$left"
  for body in "${EXTRA_BODIES[@]}"; do
    known[$body]=1
    expect_eq "$label: earlier message kept once" 1 "${COUNT[$body]:-0}"
  done
  count=0
  for body in "${!COUNT[@]}"; do [ -n "${known[$body]:-}" ] || count=$((count + 1)); done
  expect_eq "$label: no message of another text" 0 "$count"
  expect_eq "$label: no hidden file left in the inbound" "" "$(hidden_in "$dir/inbound")"
  expect_eq "$label: no hidden file left in the netmail directory" "" "$(hidden_in "$dir/netmail")"
  local visible=("$dir"/inbound/*)
  if [ "$mode" == packet ]; then
    expect_eq "$label: only the packet in the inbound" "$PACKET" "${visible[*]##*/}"
    visible=("$dir"/netmail/*)
    expect_eq "$label: nothing in the netmail directory" "" "${visible[*]##*/}"
  else
    expect_eq "$label: nothing left in the inbound" "" "${visible[*]##*/}"
  fi
}
