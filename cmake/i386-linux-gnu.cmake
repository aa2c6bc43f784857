# 32-bit x86 build on a 64-bit Debian machine, with the multiarch i386 packages
# (g++-multilib, qtbase5-dev:i386, libgtest-dev:i386). Pointers and Qt handles are
# 4 bytes here, as in the host, so this build checks the host's record offsets.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Look for libraries and package configurations under the i386 multiarch paths only,
# and under one extra root when given: a Qt built outside the system, such as the
# Qt 4.8.7 that `bash cmake/qt4.sh linux32` prints.
#   -DQUORVANE_EXTRA_FIND_ROOT=DIR
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/lib/i386-linux-gnu /usr)
set(QUORVANE_EXTRA_FIND_ROOT "" CACHE PATH "An extra find root, e.g. an i386 Qt 4 prefix")
if(QUORVANE_EXTRA_FIND_ROOT)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QUORVANE_EXTRA_FIND_ROOT})
endif()
# try_compile projects read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_EXTRA_FIND_ROOT)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# pkg-config reads the i386 package configurations, not the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
