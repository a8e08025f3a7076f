# CrashMail II as the tosser of the end-to-end tests. Sourced after lib.sh.

# A throw-away CrashMail set-up in directory $1 for the system $2 with its
# netmail area in $3; any further arguments are extra configuration lines.
crashmail_setup() {
  local dir=$1 aka=$2 netmail=$3
  shift 3
  mkdir -p "$dir/in" "$dir/out" "$dir/tmp" "$dir/bad" "$netmail"
  {
    printf 'SYSOP "John Doe"\nLOGFILE "%s/crashmail.log"\nLOGLEVEL 6\n' "$dir"
    printf 'DUPEFILE "%s/dupes" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\nSTATSFILE "%s/stats"\n' "$dir" "$dir"
    printf 'INBOUND "%s/in"\nOUTBOUND "%s/out"\nTEMPDIR "%s/tmp"\n' "$dir" "$dir" "$dir"
    printf 'CREATEPKTDIR "%s/tmp"\nPACKETDIR "%s/out"\nAKA %s\n' "$dir" "$dir" "$aka"
    printf 'NETMAIL "NETMAIL" %s MSG "%s"\nAREA "BAD" %s MSG "%s/bad"\n' "$aka" "$netmail" "$aka" "$dir"
    printf '%s\n' "$@"
  } >"$dir/crashmail.prefs"
}

# Runs CrashMail for check $1 with the set-up in $2 and command $3, under
# the command that follows, if any (one that runs it as another user). It
# exits 0 even when it rejects a packet, so its log tells: no line may be
# marked "!" (a system error) or "%" (a tossing error).
run_crashmail() {
  local label=$1 dir=$2
  (cd "$dir" && timeout 120 "${@:4}" crashmail SETTINGS "$dir/crashmail.prefs" "$3" >/dev/null 2>&1)
  expect_eq "$label: crashmail exit code" 0 $?
  expect_eq "$label: no error in the crashmail log" "" "$(grep '^[!%]' "$dir/crashmail.log")"
}
