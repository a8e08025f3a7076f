# Cross build for Debian ppc64el (64-bit little-endian POWER) with
# Debian's g++-powerpc64le-linux-gnu; its programs run under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(VORQUELIN_CROSS_TRIPLET powerpc64le-linux-gnu)
set(VORQUELIN_QEMU_MACHINE ppc64le)
set(VORQUELIN_CROSS_LOADER lib/ld64.so.2)
set(VORQUELIN_DEBIAN_ARCHITECTURE ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
