# The program built for another machine, run under qemu-user, against the
# host's program: the same runs on the same trees give the same exit code,
# console and error output, and the same bytes in every file, on clocks
# frozen from 1980 to 2099, past 2038-01-19 03:14:07 where a 32-bit time_t
# ends. Each mode's tree lives on from clock to clock: the stored messages
# are numbered on, and packet mode appends to the packet of the run before.
# Usage: cross_test.sh PROGRAM HOST-PROGRAM EMULATOR...
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

need_commands "$3"
need_faketime
if [ ! -x "$2" ]; then
  echo "no host program $2 to compare with: skipped"
  exit 77
fi
HOST=$(realpath "$2")
shift 2
EMULATOR=("$@")
ROOT=$(cd "$WORK" && pwd -P)

CLOCKS=("1980-01-01 00:00:00" "1990-03-05 09:05:07" "2000-02-29 12:34:56" "2037-12-31 23:59:59"
  "2038-01-19 03:14:07" "2038-01-19 03:14:08" "2069-07-20 20:17:40" "2099-12-31 23:59:59")

# The responses a session might leave: CR LF and bare CR line ends, a
# trailing ^Z, CP437 letters, a long text of many lines, the names in
# either case.
add_responses() {
  printf 'Sorry, FILES.ZIP is not available here.\r\nTry FILES.\r\n' >"$1/inbound/00FA0C1B.RSP"
  printf 'No such magic name.\r' >"$1/inbound/BADREQ.TXT"
  printf 'Long gone.\r\n\x1a' >"$1/inbound/0001000a.rs1"
  printf 'Gr\x81\xe1e aus M\x81nchen.\r\n' >"$1/inbound/00020003.RS2"
  for ((i = 1; i <= 300; i++)); do printf 'FILE%04d.ZIP  %6d  A file of the list, line %d.\r\n' "$i" $((i * 977)) "$i"; done \
    >"$1/inbound/0000FFFF.RSP"
}

# A mailer tree $1 for 2:250/104 with three old stored messages; it is
# run at $ROOT/tree.
make_tree() {
  mkdir -p "$1/inbound" "$1/netmail"
  write_config "$1/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $ROOT/tree/netmail" "ADDRESS 2:250/104"
  for n in 1 2 7; do printf 'Old message %d\0' "$n" >"$1/netmail/$n.msg"; done
}

# Runs program $2... in tree $1 at clock $CLOCK with the arguments after
# "--": out, err and rc. The tree is moved to $ROOT/tree for the run, so
# that both programs see, and show, the same paths.
run_moved() {
  local tree=$1
  shift
  local program=()
  while [ "$1" != -- ]; do program+=("$1"); shift; done
  shift
  mv "$tree" "$ROOT/tree"
  run_command "$ROOT/tree" at_clock "$CLOCK" timeout 60 "${program[@]}" "$@" 2>"$ROOT/err"
  err=$(cat "$ROOT/err")
  mv "$ROOT/tree" "$tree"
}

# Every file of trees $2 and $3 the same, named and in bytes, for case $1;
# the first differences shown.
expect_same_trees() {
  local listing
  listing=$(diff -r "$2" "$3" 2>&1)
  if [ -z "$listing" ]; then
    pass
    return
  fi
  local file
  for file in $(cd "$2" && find . -type f); do
    [ -f "$3/$file" ] && ! cmp -s "$2/$file" "$3/$file" && listing+=$'\n'"$file: $(cmp -l "$2/$file" "$3/$file" | head -n 5 | xargs)"
  done
  fail "$1: the trees differ"$'\n'"$listing"
}

# One case in trees host/$1 and cross/$1: the host's run, then the cross
# one, with the arguments given.
compare_case() {
  local name=$1 what="$1 at $CLOCK"
  shift
  run_moved "$ROOT/host/$name" "$HOST" -- "$@"
  local host_out=$out host_err=$err host_rc=$rc
  run_moved "$ROOT/cross/$name" "${EMULATOR[@]}" "$VORQUELIN" -- "$@"
  expect_eq "$what: exit code" "$host_rc" "$rc"
  expect_eq "$what: console" "$host_out" "$out"
  expect_eq "$what: error output" "$host_err" "$err"
  expect_same_trees "$what" "$ROOT/host/$name" "$ROOT/cross/$name"
}

for side in host cross; do
  for mode in stored packet; do make_tree "$ROOT/$side/$mode"; done
done
for CLOCK in "${CLOCKS[@]}"; do
  for side in host cross; do
    for mode in stored packet; do add_responses "$ROOT/$side/$mode"; done
  done
  compare_case stored inbound
  compare_case packet inbound /P
done

# Failures the same way: no netmail directory, and no Binkley.Cfg at all.
CLOCK=${CLOCKS[5]}
for side in host cross; do
  make_tree "$ROOT/$side/missing"
  add_responses "$ROOT/$side/missing"
  rm -r "$ROOT/$side/missing/netmail"
  mkdir -p "$ROOT/$side/unconfigured/inbound"
  add_responses "$ROOT/$side/unconfigured"
done
compare_case missing inbound /P
compare_case unconfigured inbound

finish
