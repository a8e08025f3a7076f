# Cross build for Debian riscv64 (64-bit RISC-V boards) with Debian's
# g++-riscv64-linux-gnu; its programs run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(VORQUELIN_CROSS_TRIPLET riscv64-linux-gnu)
set(VORQUELIN_QEMU_MACHINE riscv64)
set(VORQUELIN_CROSS_LOADER lib/ld-linux-riscv64-lp64d.so.1)
set(VORQUELIN_DEBIAN_ARCHITECTURE riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
