# Cross build for Debian mips64el (64-bit little-endian MIPS, the n64
# ABI: routers, Loongson boards) with Debian's
# g++-mips64el-linux-gnuabi64; its programs run under qemu-mips64el. Its
# loader alone is in lib64.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(VORQUELIN_CROSS_TRIPLET mips64el-linux-gnuabi64)
set(VORQUELIN_QEMU_MACHINE mips64el)
set(VORQUELIN_CROSS_LOADER lib64/ld.so.1)
set(VORQUELIN_DEBIAN_ARCHITECTURE mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
