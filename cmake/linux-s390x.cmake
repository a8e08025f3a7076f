# Cross build for Debian s390x (IBM Z, big-endian) with Debian's
# g++-s390x-linux-gnu; its programs run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VORQUELIN_CROSS_TRIPLET s390x-linux-gnu)
set(VORQUELIN_QEMU_MACHINE s390x)
set(VORQUELIN_CROSS_LOADER lib/ld64.so.1)
set(VORQUELIN_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
