# Cross build for Debian armel (ARMv5 and later, soft float: NAS boxes,
# old ARM boards) with Debian's g++-arm-linux-gnueabi; its programs run
# under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VORQUELIN_CROSS_TRIPLET arm-linux-gnueabi)
set(VORQUELIN_QEMU_MACHINE arm)
set(VORQUELIN_CROSS_LOADER lib/ld-linux.so.3)
set(VORQUELIN_DEBIAN_ARCHITECTURE armel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC's notes that an argument passing changed in GCC 7.1: every part of
# the program is built with this compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
