# The Debian package made from this build tree's CPack configuration ($2):
# built into the scratch directory, unpacked with dpkg-deb, its files
# checked, its binary run on the example mailer set-up it carries, and
# lintian run on it when installed. A cross build's package is of Debian
# architecture $3, its binary run under the emulator command that follows.
# Usage: package_test.sh BINARY CPACK_CONFIG [ARCHITECTURE EMULATOR...]
source "$(dirname "$0")/lib.sh" "$1"
CPACK_CONFIG=$2
ARCHITECTURE=${3:-$(dpkg --print-architecture)}
EMULATOR=("${@:4}")

need_commands cpack dpkg-deb ${EMULATOR[@]+"${EMULATOR[0]}"}

DEB=$WORK/vorquelin_$VERSION-1_$ARCHITECTURE.deb
if ! timeout 120 cpack --config "$CPACK_CONFIG" -B "$WORK" >"$WORK/cpack.log" 2>&1 || [ ! -f "$DEB" ]; then
  cat "$WORK/cpack.log" >&2
  fail "cpack made no $(basename "$DEB")"
  finish
  exit
fi

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"
DOC=$ROOT/usr/share/doc/vorquelin
expect_true "the binary in /usr/bin" test -x "$ROOT/usr/bin/vorquelin"
expect_true "the manual page compressed" gzip -t "$ROOT/usr/share/man/man1/vorquelin.1.gz"
expect_eq "the copyright file machine-readable" \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$(head -n 1 "$DOC/copyright")"
expect_eq "the Debian changelog names this version" "vorquelin ($VERSION-1) unstable; urgency=medium" \
  "$(gzip -dc "$DOC/changelog.Debian.gz" | head -n 1)"
expect_eq "nothing outside /usr" "usr" "$(ls "$ROOT")"
expect_eq "the architecture" "$ARCHITECTURE" "$(dpkg-deb -f "$DEB" Architecture)"
depends=$(dpkg-deb -f "$DEB" Depends)
if ((${#EMULATOR[@]})); then
  expect_true "dependencies from shlibdeps, the target's own packages: $depends" \
    grep -q -v -e ':' -e '-cross' <<<"$depends"
fi
expect_true "dependencies from shlibdeps: $depends" grep -qE '(^|, )libc6 \(>= ' <<<"$depends"
# The C++ runtime is linked in: a dependency on it would be untrue.
expect_true "no dependency on the C++ runtime: $depends" grep -q -v -e 'libstdc++' -e 'libgcc' <<<"$depends"
expect_eq "the binary needs no C++ runtime library" "" \
  "$(objdump -p "$ROOT/usr/bin/vorquelin" | awk '$1 == "NEEDED" && $2 ~ /^lib(stdc\+\+|gcc_s)/')"

# The packaged binary on a copy of the packaged example.
MAILER=$WORK/mailer
cp -r "$DOC/examples/mailer" "$MAILER"
run_command "$MAILER" ${EMULATOR[@]+"${EMULATOR[@]}"} "$ROOT/usr/bin/vorquelin" inbound
expect_eq "example run: exit code" 0 "$rc"
expect_eq "example run: a message per response" "1.msg 2.msg 3.msg" "$(cd "$MAILER/netmail" && echo *)"
expect_eq "example run: every response deleted" "" "$(ls "$MAILER/inbound")"
expect_true "example run: the banner" test "${out:0:${#BANNER}}" == "$BANNER"

if command -v lintian >/dev/null 2>&1; then
  findings=$(timeout 120 lintian "$DEB" 2>/dev/null)
  printf '%s\n' "$findings"
  expect_eq "lintian: no error" "" "$(grep '^E:' <<<"$findings")"
else
  skip "lintian" "lintian is not installed"
fi

finish
