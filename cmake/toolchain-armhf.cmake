# Cross build for 32-bit ARM Linux, hard-float EABI, with Debian's cross g++.
set(GLYPHORA_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
