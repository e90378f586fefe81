# Cross build for 64-bit ARM Linux (aarch64, Debian's arm64), with Debian's cross g++.
set(GLYPHORA_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
