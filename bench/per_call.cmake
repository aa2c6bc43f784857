# quorvane_per_call (per_call.cpp): the per-call cost of the loaded library, timed by the
# program itself, for the builds Google Benchmark does not reach: the i386 Qt 4 build
# and the Windows test build, whose program runs under Wine beside the DLL. Included by
# tests/CMakeLists.txt, where the host's loader (quorvane_test_harness) and, on
# Windows, the folder holding the library under test and QtCore4.dll are set up.
# Not part of `all` and never a test: `make bench-qt4-wine` builds and runs it.

# Timings under the sanitizers would say nothing; the other Windows flavours put a
# stand-in Qt in the process, which is not what is measured here.
if(QUORVANE_SANITIZE)
    return()
endif()
if(WIN32 AND DEFINED QUORVANE_WIN32_FLAVOUR AND NOT QUORVANE_WIN32_FLAVOUR STREQUAL "native")
    return()
endif()

add_executable(quorvane_per_call EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/per_call.cpp)
target_link_libraries(quorvane_per_call PRIVATE quorvane_test_harness)
quorvane_tool_target(quorvane_per_call)
if(WIN32)
    # As the test programs run: linked statically but for QtCore4.dll, in the folder
    # that holds Quorvane.dll and QtCore4.dll, as a host's folder does.
    set_target_properties(quorvane_per_call PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_link_options(quorvane_per_call PRIVATE -static)
    add_dependencies(quorvane_per_call quorvane_win32_runtime)
endif()
