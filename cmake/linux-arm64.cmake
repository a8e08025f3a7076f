# Cross build for Debian arm64 (64-bit ARM) with Debian's
# g++-aarch64-linux-gnu; its programs run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VORQUELIN_CROSS_TRIPLET aarch64-linux-gnu)
set(VORQUELIN_QEMU_MACHINE aarch64)
set(VORQUELIN_CROSS_LOADER lib/ld-linux-aarch64.so.1)
set(VORQUELIN_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
