# The test programs for Windows: GoogleTest built from Debian's source with this
# compiler (the posix-threads MinGW one), every program linked statically but for
# QtCore4.dll, run under Wine in a prefix inside the build directory, with the library
# under test, QtCore4.dll and the runtime QtCore4.dll needs copied beside them, as a
# host's folder holds them. Included by tests/CMakeLists.txt.
#
# QUORVANE_WIN32_FLAVOUR names the kind of host whose Qt they run beside
# (tests/win32_flavours/README.md):
#   native   the project's QtCore4.dll, which the test programs link
#   mingw44  a MinGW GCC 4.4 build's QtCore4.dll: member functions take `this` on the stack
#   msvc     an MSVC 2008 build's: MSVC's names, msvcr90.dll the host's C runtime
# In the last two the test programs link the project's Qt as QtCore4g.dll and load
# the stand-in QtCore4.dll before the library, as a host that links its Qt has it.

set(QUORVANE_WIN32_FLAVOUR native CACHE STRING "Kind of host Qt the Windows tests run beside: native, mingw44 or msvc")
set_property(CACHE QUORVANE_WIN32_FLAVOUR PROPERTY STRINGS native mingw44 msvc)
if(NOT QUORVANE_WIN32_FLAVOUR MATCHES "^(native|mingw44|msvc)$")
    message(FATAL_ERROR "QUORVANE_WIN32_FLAVOUR must be native, mingw44 or msvc, not '${QUORVANE_WIN32_FLAVOUR}'")
endif()

set(QUORVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree (Debian's googletest)")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUORVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)

# Test discovery and ctest start the programs through Wine.
set(QUORVANE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix the tests run in")
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/wine_run.sh ${QUORVANE_WINE_PREFIX})
endif()
# The prefix is made once, before any program runs, so that parallel first runs do not race.
add_custom_command(OUTPUT ${QUORVANE_WINE_PREFIX}/.made
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine_run.sh ${QUORVANE_WINE_PREFIX} --init
    COMMAND ${CMAKE_COMMAND} -E touch ${QUORVANE_WINE_PREFIX}/.made
    COMMENT "Wine prefix ${QUORVANE_WINE_PREFIX}")
# One target owns it: targets that only listed the file would each make it, in parallel.
add_custom_target(quorvane_wine_prefix DEPENDS ${QUORVANE_WINE_PREFIX}/.made)

find_file(QUORVANE_QTCORE4_DLL QtCore4.dll PATHS ${QT_BINARY_DIR} ${QT_LIBRARY_DIR} NO_DEFAULT_PATH)
if(NOT QUORVANE_QTCORE4_DLL)
    message(FATAL_ERROR "QtCore4.dll not found in ${QT_BINARY_DIR} or ${QT_LIBRARY_DIR}")
endif()
# QtCore4.dll built by MinGW needs the compiler's runtime DLLs; a Qt ships them beside it.
get_filename_component(qt_dll_dir ${QUORVANE_QTCORE4_DLL} DIRECTORY)
set(QUORVANE_WIN32_QT_RUNTIME ${QUORVANE_QTCORE4_DLL})
foreach(runtime libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
    if(EXISTS ${qt_dll_dir}/${runtime})
        list(APPEND QUORVANE_WIN32_QT_RUNTIME ${qt_dll_dir}/${runtime})
    endif()
endforeach()

if(NOT QUORVANE_WIN32_FLAVOUR STREQUAL "native")
    include(${CMAKE_CURRENT_LIST_DIR}/win32_flavours/flavours.cmake)
    # Whatever copies the runtime waits for the prefix: the stand-in is made first.
    add_dependencies(quorvane_wine_prefix quorvane_win32_flavour)
endif()

add_custom_target(quorvane_win32_runtime
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${library_under_test} ${QUORVANE_WIN32_QT_RUNTIME}
            ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "The library under test and Qt beside the test programs")
add_dependencies(quorvane_win32_runtime quorvane_wine_prefix)
if(NOT QUORVANE_TEST_LIBRARY)
    add_dependencies(quorvane_win32_runtime Quorvane)
endif()

function(quorvane_platform_test name)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_link_options(${name} PRIVATE -static ${QUORVANE_WIN32_HOST_LINK_OPTIONS})
    add_dependencies(${name} quorvane_win32_runtime)
    set_property(TARGET quorvane_win32_runtime APPEND PROPERTY QUORVANE_HOST_PROGRAMS
        ${CMAKE_CURRENT_BINARY_DIR}/${name}${CMAKE_EXECUTABLE_SUFFIX})
endfunction()

# The tools on COM ports, against the Linux tools, beside the project's own Qt.
if(QUORVANE_WIN32_FLAVOUR STREQUAL "native")
    include(${CMAKE_CURRENT_LIST_DIR}/win32_host_tests.cmake)
endif()
