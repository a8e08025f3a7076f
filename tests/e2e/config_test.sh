# Finding and reading Binkley.Cfg with the built binary: the messages of a
# missing or incomplete configuration, the lookup in the current directory
# and through BINKLEY, and a read error injected after the open.
source "$(dirname "$0")/lib.sh" "$1"
unset BINKLEY

# The console text after the three banner lines, in $console (kept out of
# a command substitution, which would drop the final line end).
after_banner() {
  local i
  console=$out
  for i in 1 2 3; do console=${console#*$'\r\n'}; done
}

# A fresh run directory (physical path) with an inbound directory holding
# one response file.
new_case() {
  mkdir -p "$WORK/$1/inbound" "$WORK/$1/netmail"
  printf 'No such file.\r\n' >"$WORK/$1/inbound/00FA0C1B.RSP"
  (cd "$WORK/$1" && pwd -P)
}

# A fatal configuration error: exactly this line after the banner, exit
# code 1, the response file still there and no message written.
expect_config_failure() {
  local what=$1 dir=$2 line=$3
  after_banner
  expect_eq "$what: console" "$line"$'\r\n' "$console"
  expect_eq "$what: exit code" 1 "$rc"
  expect_true "$what: response file left in place" test -f "$dir/inbound/00FA0C1B.RSP"
  expect_eq "$what: no message" "" "$(ls "$dir/netmail")"
}

# A run that took its configuration and converted the response file.
expect_converted() {
  local what=$1 dir=$2
  expect_eq "$what: exit code" 0 "$rc"
  expect_true "$what: scan line after the banner" test "${out#*Scanning Directory: }" != "$out"
  expect_true "$what: response file deleted" test ! -e "$dir/inbound/00FA0C1B.RSP"
  expect_eq "$what: one message" 1 "$(ls "$dir/netmail" | grep -ci '^1\.msg$')"
}

missing_address() { printf "Unable to find addressing information in '%s' file, aborting - Exit (1)" "$1"; }
missing_netmail() { printf "Unable to find netmail information in '%s' file, aborting - Exit (1)" "$1"; }

# No configuration anywhere.
dir=$(new_case missing)
run_in "$dir" inbound
expect_config_failure "missing" "$dir" "Unable to open Configuration File. - Exit (1)"

# BINKLEY naming a directory without the file.
dir=$(new_case binkley-empty)
mkdir -p "$WORK/empty-mailer"
BINKLEY=$WORK/empty-mailer/ run_in "$dir" inbound
expect_config_failure "BINKLEY without the file" "$dir" "Unable to open Configuration File. - Exit (1)"

# No ADDRESS line with a value; the message names the file by its absolute,
# display-cased path, and comes before any scan line.
dir=$(new_case no-address)
write_config "$dir/binkley.cfg" "; no address here" "SYSOP John Doe" "ADDRESS" "NETMAIL $dir/netmail"
run_in "$dir" inbound
expect_config_failure "no ADDRESS" "$dir" "$(missing_address "$(display_case "$dir/Binkley.Cfg")")"

# An ADDRESS but no NETMAIL line with a value.
dir=$(new_case no-netmail)
write_config "$dir/binkley.cfg" "SYSOP John Doe" "ADDRESS 2:250/104" "NETMAIL"
run_in "$dir" inbound
expect_config_failure "no NETMAIL" "$dir" "$(missing_netmail "$(display_case "$dir/Binkley.Cfg")")"

# A point address without PRIVATENET.
dir=$(new_case point)
write_config "$dir/binkley.cfg" "ADDRESS 2:250/104.3" "NETMAIL $dir/netmail"
run_in "$dir" inbound
expect_config_failure "point without PRIVATENET" "$dir" "Bad Address in Config File (privatenet) - Exit (1)"

# A lower-case binkley.cfg in the current directory is found.
dir=$(new_case lower-case)
write_config "$dir/binkley.cfg" "SYSOP John Doe" "ADDRESS 2:250/104" "NETMAIL $dir/netmail/"
run_in "$dir" inbound
expect_converted "lower-case binkley.cfg" "$dir"

# The BINKLEY directory, with its trailing separator, when the current
# directory holds no configuration.
dir=$(new_case binkley)
mkdir -p "$WORK/mailer"
write_config "$WORK/mailer/Binkley.Cfg" "ADDRESS 2:250/104" "NETMAIL $dir/netmail"
BINKLEY=$WORK/mailer/ run_in "$dir" inbound
expect_converted "BINKLEY with its separator" "$dir"

# Without the trailing separator the value and the name join as they stand.
dir=$(new_case binkley-no-separator)
BINKLEY=$WORK/mailer run_in "$dir" inbound
expect_config_failure "BINKLEY without its separator" "$dir" "Unable to open Configuration File. - Exit (1)"
write_config "$WORK/mailerBinkley.Cfg" "; joined name"
BINKLEY=$WORK/mailer run_in "$dir" inbound
expect_config_failure "BINKLEY joined with the name" "$dir" \
  "$(missing_address "$(display_case "$(cd "$WORK" && pwd -P)/mailerBinkley.Cfg")")"

# The current directory comes first even when BINKLEY names a usable file.
dir=$(new_case current-first)
write_config "$dir/Binkley.Cfg" "ADDRESS 1:234/56"
BINKLEY=$WORK/mailer/ run_in "$dir" inbound
expect_config_failure "current directory first" "$dir" "$(missing_netmail "$(display_case "$dir/Binkley.Cfg")")"

# A read error after the open ends the run and names the file.
if strace -o /dev/null true 2>/dev/null; then
  dir=$(new_case read-error)
  write_config "$dir/binkley.cfg" "ADDRESS 2:250/104" "NETMAIL $dir/netmail"
  run_command "$dir" strace -o /dev/null -P "$dir/binkley.cfg" -e trace=read -e inject=read:error=EIO \
    "$VORQUELIN" inbound
  expect_config_failure "read error" "$dir" \
    "Unable to Read Configuration File '$(display_case "$dir/Binkley.Cfg")' - Exit (1)"
else
  skip "read error" "strace cannot trace here"
fi

finish
