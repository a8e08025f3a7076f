# A response still being written is never taken in part: while runs repeat
# on the inbound, a mailer writes each response at its final name in ten
# pieces 20 ms apart, holding the file open, and in a second variant
# opening it again to append each piece. After a last run the text of
# every response held open is whole in one message (a further message with
# a part of it may be there too), or the response is still in the inbound,
# whole. A response whose writer lets it go between pieces looks whole at
# every pause: its pieces may come in several messages (some twice), but
# every piece comes.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY
source "$(dirname "$0")/delivery.sh"

ROOT=$(cd "$WORK" && pwd -P)
ROUNDS=30
VARIANTS="open append"
BT=$ROOT/mailer
make_mailer "$BT"

# The response of round $2 of variant $1: its name, and its text, kept in
# $RESPONSES to check against.
RESPONSES=$ROOT/responses
mkdir -p "$RESPONSES"
round_name() {
  local kind=2
  [ "$1" == open ] && kind=1
  printf '%04X%04X.RSP' "$kind" "$2"
}
for variant in $VARIANTS; do
  for round in $(seq 1 "$ROUNDS"); do
    printf 'Round %d, written in pieces (%s): FILE%04d.ZIP is not available, try ALLFILES.ZIP.\r\n' \
      "$round" "$variant" "$round" >"$RESPONSES/$(round_name "$variant" "$round")"
  done
done
expect_bodies stored

# Writes response file $2 from $RESPONSES into the inbound in ten pieces
# 20 ms apart; variant $1 "open" keeps one descriptor, "append" opens the
# file again (O_APPEND) for each piece.
write_in_pieces() {
  local variant=$1 name=$2 text size piece fd
  text=$(cat "$RESPONSES/$name"; printf x)
  text=${text%x}
  size=${#text}
  [ "$variant" == open ] && exec {fd}>"$BT/inbound/$name"
  for piece in $(seq 0 9); do
    piece=${text:piece * size / 10:(piece + 1) * size / 10 - piece * size / 10}
    if [ "$variant" == open ]; then
      printf '%s' "$piece" >&"$fd"
    else
      printf '%s' "$piece" >>"$BT/inbound/$name"
    fi
    sleep 0.02
  done
  [ "$variant" == open ] && exec {fd}>&-
}

# Run after run until $ROOT/stop appears; exit codes other than 0 noted.
convert_loop() {
  cd "$BT" || return
  while [ ! -e "$ROOT/stop" ]; do
    # 1: a response in use is left for the next run.
    timeout 60 "$VORQUELIN" inbound >/dev/null 2>&1
    status=$?
    [ "$status" -le 1 ] || echo "$status" >>"$ROOT/convert.failed"
  done
}
export -f convert_loop
export BT ROOT VORQUELIN
timeout 120 bash -c convert_loop &
loop=$!
trap 'kill "$loop" 2>/dev/null; wait "$loop"; rm -rf "$WORK"' EXIT

for variant in $VARIANTS; do
  for round in $(seq 1 "$ROUNDS"); do
    write_in_pieces "$variant" "$(round_name "$variant" "$round")"
    sleep 0.05
  done
done
sleep 0.2
: >"$ROOT/stop"
wait "$loop"
expect_eq "every run in the loop ended well" "" "$(cat "$ROOT/convert.failed" 2>/dev/null)"
run_in "$BT" inbound
expect_eq "last run: exit code" 0 "$rc"

read_messages "$BT"
expect_eq "no message half written" "" "$MALFORMED"
# The bodies of the messages by subject, in the order they were made.
declare -A PIECES=()
tear=$(hex_printf '\r--- Vorquelin v%s \r' "$VERSION")
while read -r number; do
  fields=$($FTN msg "$BT/netmail/$number.msg")
  subject=$(sed -n 's/^subject=//p' <<<"$fields")
  body=$(sed -n 's/^body=//p' <<<"$fields")
  PIECES[$subject]+=${body%"$tear"}//
done < <(ls "$BT/netmail" | sed -n 's/\.msg$//p' | sort -n)
for variant in $VARIANTS; do
  lost=''
  for round in $(seq 1 "$ROUNDS"); do
    name=$(round_name "$variant" "$round")
    ((${COUNT[${BODY_OF[$name]}]:-0} > 0)) && continue
    [ -e "$BT/inbound/$name" ] && cmp -s "$RESPONSES/$name" "$BT/inbound/$name" && continue
    if [ "$variant" == append ]; then
      left=''
      [ -e "$BT/inbound/$name" ] && left=$(hex_of "$BT/inbound/$name")
      kind=$((16#${name:0:4}))
      subject="File Request Response Template Returned by $kind/$round"
      found="${PIECES[$subject]:-}//$left"
      text=$(cat "$RESPONSES/$name"; printf x)
      text=${text%x}
      size=${#text}
      missing=0
      for piece in $(seq 0 9); do
        piece=$(printf '%s' "${text:piece * size / 10:(piece + 1) * size / 10 - piece * size / 10}" | hex_of -)
        # Whole bytes only: an odd offset would match across two.
        [[ $found =~ ^(..)*$piece ]] || missing=1
      done
      [ "$missing" == 0 ] && continue
    fi
    lost+="$round "
  done
  echo "written in pieces ($variant): $(wc -w <<<"$lost") of $ROUNDS rounds lost text"
  expect_eq "written in pieces ($variant): rounds whose text is in no message whole nor in the inbound" "" "$lost"
done

finish
