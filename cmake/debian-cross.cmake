# What the Debian cross builds share (cmake/linux-*.cmake name the
# machine): the compilers of Debian's g++-<triplet> package, the target's
# libraries from /usr/<triplet>, and the programs built run under
# qemu-user (package qemu-user) through the target's dynamic loader from
# there. qemu's -L would do that too, but it then takes every absolute
# path from that directory first, "/" included, which a program that walks
# paths from "/" cannot live with. "-U LD_PRELOAD" keeps a host library
# preloaded into qemu (libfaketime) from being offered to the target's
# loader, which would refuse it aloud.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VORQUELIN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VORQUELIN_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VORQUELIN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's cross compilers search the host's /usr/include last: a header
# of a library installed for the host alone (liburing-dev, say) would be
# found there, and then its library is missing, or of the host's machine.
# A compile-time sysroot that has no usr/include leaves it out; the
# target's headers are found where the compiler was built to look. For
# the same reason pkg-config reads no .pc file of the host's.
set(CMAKE_SYSROOT_COMPILE /usr/${VORQUELIN_CROSS_TRIPLET})
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VORQUELIN_CROSS_TRIPLET}/lib/pkgconfig)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${VORQUELIN_QEMU_MACHINE} -U LD_PRELOAD
  /usr/${VORQUELIN_CROSS_TRIPLET}/${VORQUELIN_CROSS_LOADER} --library-path /usr/${VORQUELIN_CROSS_TRIPLET}/lib)
