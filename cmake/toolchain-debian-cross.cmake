# The part of a cross build that every Debian cross g++ shares. A toolchain
# file sets GLYPHORA_CROSS_TRIPLET (Debian's name for the target, which
# prefixes the compilers and names their root) and CMAKE_SYSTEM_PROCESSOR,
# then includes this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${GLYPHORA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GLYPHORA_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${GLYPHORA_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
