# 32-bit Windows (the host's platform) with Debian's MinGW-w64 cross compiler.
#
#   -DQUORVANE_MINGW_THREADS=win32|posix   compiler variant (default win32; GoogleTest
#                                          needs posix, which has std::mutex)
#   -DQUORVANE_QT4_PREFIX=DIR              Qt 4.8.7 for Windows, as cmake/qt4.sh win32
#                                          prints it; also a find root
#
# The prefix's qmake is a Linux program that describes the Windows Qt: FindQt4 asks it
# for the paths, so QT_QMAKE_EXECUTABLE points there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QUORVANE_MINGW_THREADS win32 CACHE STRING "MinGW-w64 thread model of the compiler: win32 or posix")
set_property(CACHE QUORVANE_MINGW_THREADS PROPERTY STRINGS win32 posix)
if(NOT QUORVANE_MINGW_THREADS MATCHES "^(win32|posix)$")
    message(FATAL_ERROR "QUORVANE_MINGW_THREADS must be win32 or posix, not '${QUORVANE_MINGW_THREADS}'")
endif()

set(QUORVANE_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW}-gcc-${QUORVANE_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW}-g++-${QUORVANE_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW}-windres)

set(QUORVANE_QT4_PREFIX "" CACHE PATH "Qt 4.8.7 for Windows (cmake/qt4.sh win32)")
# try_compile projects read this toolchain file too: hand them the same choices.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_MINGW_THREADS QUORVANE_QT4_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW})
if(QUORVANE_QT4_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QUORVANE_QT4_PREFIX})
    # Forced: a build directory follows the prefix when its cache key changes.
    set(QT_QMAKE_EXECUTABLE ${QUORVANE_QT4_PREFIX}/bin/qmake CACHE FILEPATH "qmake of the Windows Qt 4" FORCE)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
