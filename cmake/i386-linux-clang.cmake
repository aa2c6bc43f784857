# The i386 build of cmake/i386-linux-gnu.cmake with clang in place of GCC: the fuzz
# build over Qt 4's layout, whose sanitizers and libFuzzer are clang's (their i386
# runtimes come with libclang-rt-14-dev).
include(${CMAKE_CURRENT_LIST_DIR}/i386-linux-gnu.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
