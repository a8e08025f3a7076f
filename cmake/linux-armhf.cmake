# Cross build for Debian armhf (32-bit ARM: Raspberry Pi OS, Debian armhf)
# with Debian's g++-arm-linux-gnueabihf; its programs run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VORQUELIN_CROSS_TRIPLET arm-linux-gnueabihf)
set(VORQUELIN_QEMU_MACHINE arm)
set(VORQUELIN_CROSS_LOADER lib/ld-linux-armhf.so.3)
set(VORQUELIN_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC's notes that an argument passing changed in GCC 7.1: every part of
# the program is built with this compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
