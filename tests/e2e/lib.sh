# Shared helpers of the end-to-end tests: each test script sources this,
# gets a scratch directory and runs the built binary in it.
# Usage in a script: source "$(dirname "$0")/lib.sh" "$1"
set -u

VORQUELIN=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vorquelin-e2e.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export TZ=UTC
# Byte-wise character classes for display_case and the comparisons.
export LC_ALL=C
# A sanitizer build runs under libfaketime and strace too: let its runtime
# accept the preloaded library, and skip leak checks, which ptrace defeats.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"
failures=0
checks=0
skipped=()

# Writes a Binkley.Cfg with CR LF line ends from the given lines.
write_config() {
  local file=$1
  shift
  : >"$file"
  local line
  for line in "$@"; do printf '%s\r\n' "$line" >>"$file"; done
}

# A mailer directory $1 for 2:250/104: Binkley.Cfg, and an empty inbound
# and netmail directory, spelt as $2 and $3 when given.
make_mailer() {
  local inbound=${2:-inbound} netmail=${3:-netmail}
  mkdir -p "$1/$inbound" "$1/$netmail"
  write_config "$1/Binkley.Cfg" "SYSOP John Doe" "NETMAIL $1/$netmail" "ADDRESS 2:250/104"
}

# Runs a command from directory $1; leaves its standard output in $out
# (CR LF kept) and its exit code in $rc.
run_command() {
  local dir=$1
  shift
  out=$(cd "$dir" && "$@"; printf 'rc=%d' $?)
  rc=${out##*rc=}
  out=${out%rc=*}
}

# Runs the binary from directory $1 with the remaining arguments.
run_in() {
  local dir=$1
  shift
  run_command "$dir" "$VORQUELIN" "$@"
}

# LIBFAKETIME: the libfaketime library, empty where it is not installed.
# The tests preload it themselves: the faketime wrapper shares its clock
# through a semaphore named by its process id, which a killed wrapper
# leaves behind for a later one of the same id to fail on.
LIBFAKETIME=''
for candidate in /usr/lib/"$(gcc -print-multiarch 2>/dev/null)"/faketime/libfaketime.so.1 \
  /usr/lib/*/faketime/libfaketime.so.1 /usr/lib64/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 \
  /usr/local/lib/faketime/libfaketime.so.1; do
  if [ -e "$candidate" ]; then
    LIBFAKETIME=$candidate
    break
  fi
done
unset candidate

# Exits 77 (skipped) where libfaketime is not installed.
need_faketime() {
  if [ -z "$LIBFAKETIME" ]; then
    echo "libfaketime is not installed: skipped"
    exit 77
  fi
}

# CLOCKED: the words that start a command, and what it starts, with the
# clock libfaketime's FAKETIME $1 gives: a date alone ("1990-03-05
# 09:05:07") stands still, "+2s" is two seconds ahead, "+0 x1000" runs a
# thousand times as fast. For a command that timeout or strace runs.
clocked() {
  CLOCKED=(env "LD_PRELOAD=$LIBFAKETIME${LD_PRELOAD:+:$LD_PRELOAD}" "FAKETIME=$1")
}

# Runs command $2... so.
at_clock() {
  clocked "$1"
  shift
  "${CLOCKED[@]}" "$@"
}

# The same as run_in, with the clock frozen at $1 ("1990-03-05 09:05:07").
run_at() {
  local when=$1 dir=$2
  shift 2
  run_command "$dir" at_clock "$when" "$VORQUELIN" "$@"
}

# Every entry of netmail directory $1 but the MSGID state the runs keep
# there, as ls -A lists them.
netmail_entries() { ls -A "$1" | grep -vx '\.vq-msgid'; }

# Hexadecimal bytes of a file, or of standard input with "-".
hex_of() { od -An -v -tx1 "$1" | tr -d ' \n'; }
# Hexadecimal bytes of a printf format.
hex_printf() { printf "$@" | hex_of -; }

# The version the build was configured with, from project(VERSION).
VERSION=${VORQUELIN_VERSION:?the version under test, set by CTest}
# The banner that starts every run's console output.
BANNER=$'\r\nVorquelin v'"$VERSION"$'; Copyright (c) 2026 The Vorquelin developers\r\n\r\n'

# A path as the program shows it: each word capitalised, the rest lower case.
display_case() {
  local text=$1 shown='' start=1 c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if ((start)); then shown+=${c^^}; else shown+=${c,,}; fi
    if [[ $c == [[:alnum:]] ]]; then start=0; else start=1; fi
  done
  printf '%s' "$shown"
}

# Exits 77 (skipped) unless every command named is installed.
need_commands() {
  local command
  for command in "$@"; do
    if ! command -v "$command" >/dev/null 2>&1; then
      echo "$command is not installed: skipped"
      exit 77
    fi
  done
}

# Exits 77 (skipped) unless strace is there and may trace.
need_strace() {
  if ! command -v strace >/dev/null 2>&1 || ! strace -f -qq -o /dev/null true 2>/dev/null; then
    echo "strace cannot trace here: skipped"
    exit 77
  fi
}

pass() { checks=$((checks + 1)); }
# A check this machine cannot make (a tool missing, not root): what is
# left out, and why. Any makes the script end as skipped.
skip() { skipped+=("$1: $2"); }
fail() {
  checks=$((checks + 1))
  failures=$((failures + 1))
  printf 'FAIL: %s\n' "$*" >&2
}

expect_eq() {  # description, expected, actual
  if [ "$2" == "$3" ]; then pass; else fail "$1"$'\n'"  expected: $(printf %q "$2")"$'\n'"  actual:   $(printf %q "$3")"; fi
}

expect_true() {  # description, command...
  local description=$1
  shift
  if "$@"; then pass; else fail "$description"; fi
}

# Ends the script: the count of checks and what was skipped; exit 1 on
# any failure, else 77 (skipped) when a check was left out.
finish() {
  printf '%d passed, %d failed\n' $((checks - failures)) "$failures"
  local what
  for what in "${skipped[@]}"; do printf 'SKIPPED: %s\n' "$what"; done
  [ "$failures" -eq 0 ] || exit 1
  [ ${#skipped[@]} -eq 0 ] || exit 77
}

# AS_NOBODY: the command that runs what follows as user nobody, who then
# runs VORQUELIN, made a copy in the scratch directory (opened to all):
# the build tree may lie where only its owner can go. Empty, with
# NOBODY_MISSING saying why, where that cannot be.
use_nobody() {
  AS_NOBODY=()
  NOBODY_MISSING="not root, or no user nobody or setpriv"
  [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null 2>&1 || return 0
  local as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 755 "$WORK"
  mkdir -p "$WORK/bin"
  # Whatever the umask gave the build, nobody must run the copy.
  install -m 755 "$VORQUELIN" "$WORK/bin/vorquelin"
  if ! "${as[@]}" test -x "$WORK/bin/vorquelin"; then
    NOBODY_MISSING="nobody cannot reach the scratch directory $WORK"
    return 0
  fi
  VORQUELIN=$WORK/bin/vorquelin
  AS_NOBODY=("${as[@]}")
}
