# The Windows tools under Wine on COM ports, end to end against the Linux tools
# (tests/host_wine_test.sh). Included by win32_tests.cmake when both are given:
#   QUORVANE_TEST_WIN_TOOLS    folder of quorvane-host.exe and quorvane-master.exe
#                              (make test-win32: build-win32/host, the deliverable's)
#   QUORVANE_TEST_LINUX_TOOLS  folder of the Linux quorvane-host and quorvane-master
# The tests share a Wine prefix of their own, made at build time with every COM port
# they use already mapped, so none of them restarts its server: each has its own COM
# number, device path and folder, and they run in parallel.

set(QUORVANE_TEST_WIN_TOOLS "" CACHE PATH "Folder of the Windows quorvane-host.exe and quorvane-master.exe")
set(QUORVANE_TEST_LINUX_TOOLS "" CACHE PATH "Folder of the Linux quorvane-host and quorvane-master")
if(NOT QUORVANE_TEST_WIN_TOOLS OR NOT QUORVANE_TEST_LINUX_TOOLS)
    message(STATUS "COM port tests under Wine: QUORVANE_TEST_WIN_TOOLS and QUORVANE_TEST_LINUX_TOOLS not given, not added")
    return()
endif()
find_program(QUORVANE_SOCAT socat)
if(NOT QUORVANE_SOCAT)
    message(FATAL_ERROR "The COM port tests need socat (cmake/deps.sh tools)")
endif()

# Case and COM number; a port leads to host-com/comN, where that test's cable puts its end.
set(host_wine_cases
    windows-host-exchanges 21
    windows-host-line-lost 22
    windows-host-reconnect 23
    windows-host-refusals 24
    windows-master-exchanges 25
    windows-master-line-lost 26
    windows-host-line-full 27
)
set(com_prefix ${CMAKE_BINARY_DIR}/wine-com)
set(com_devices ${CMAKE_BINARY_DIR}/host-com)
set(com_numbers)
foreach(item IN LISTS host_wine_cases)
    if(item MATCHES "^[0-9]+$")
        list(APPEND com_numbers ${item})
    endif()
endforeach()
add_custom_command(OUTPUT ${com_prefix}/.made
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host_wine_prefix.sh ${com_prefix} ${com_devices} ${com_numbers}
    COMMAND ${CMAKE_COMMAND} -E touch ${com_prefix}/.made
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/host_wine_prefix.sh
    COMMENT "Wine prefix ${com_prefix} with COM ports mapped")

# A bench folder: the tools beside the library under test and Qt, as in the package.
set(tools_dir ${CMAKE_CURRENT_BINARY_DIR}/host-tools)
add_custom_target(quorvane_win32_host_tools ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tools_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${QUORVANE_TEST_WIN_TOOLS}/quorvane-host.exe ${QUORVANE_TEST_WIN_TOOLS}/quorvane-master.exe
            ${library_under_test} ${QUORVANE_WIN32_QT_RUNTIME} ${tools_dir}
    DEPENDS ${com_prefix}/.made
    COMMENT "The Windows tools, the library under test and Qt in ${tools_dir}")

list(LENGTH host_wine_cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET host_wine_cases ${i} name)
    list(GET host_wine_cases ${j} number)
    add_test(NAME host.wine.${name}
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host_wine_test.sh ${name} ${number})
    set_tests_properties(host.wine.${name} PROPERTIES
        TIMEOUT 120
        ENVIRONMENT "WINEPREFIX=${com_prefix};QUORVANE_WIN_TOOLS=${tools_dir};QUORVANE_LINUX_TOOLS=${QUORVANE_TEST_LINUX_TOOLS};QUORVANE_DEVICES=${com_devices};QUORVANE_SOCAT=${QUORVANE_SOCAT};QUORVANE_WORK=${CMAKE_CURRENT_BINARY_DIR}/host-wine")
endforeach()
