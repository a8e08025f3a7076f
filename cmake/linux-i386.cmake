# Cross build for Debian i386 (32-bit PCs) with Debian's
# g++-i686-linux-gnu; its programs run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VORQUELIN_CROSS_TRIPLET i686-linux-gnu)
set(VORQUELIN_QEMU_MACHINE i386)
set(VORQUELIN_CROSS_LOADER lib/ld-linux.so.2)
set(VORQUELIN_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
