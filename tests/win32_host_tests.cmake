# The Windows tools under Wine on COM ports, end to end against the Linux tools
# (tests/host_wine_test.sh). Included by win32_tests.cmake when both are given:
#   QUORVANE_TEST_WIN_TOOLS    folder of quorvane-host.exe and quorvane-master.exe
#                              (make test-win32: build-win32/host, the deliverable's)
#   QUORVANE_TEST_LINUX_TOOLS  folder of the Linux quorvane-host and quorvane-master
# The tests share a Wine prefix of their own, made at build time with every COM port
# they use already mapped, so none of them restarts its server: each has its own COM
# number, device path and folder, and they run in parallel. The headless cases have a
# second prefix, made the same way but without the null graphics driver.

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

include(${CMAKE_CURRENT_LIST_DIR}/web_python.cmake)

# Case and COM number; a port leads to host-com/comN, where that test's cable puts its end.
set(host_wine_cases
    windows-host-exchanges 21
    windows-host-line-lost 22
    windows-host-reconnect 23
    windows-host-refusals 24
    windows-master-exchanges 25
    windows-master-line-lost 26
    windows-master-repeat 48
    windows-host-line-full 27
    # How the host gathers what a terminal program sends.
    windows-host-lone-cr 40
    windows-host-note-again 41
    windows-host-split-requests 42
    windows-host-busy-port 31
    windows-help 32
    windows-host-missing-library 33
    windows-list-ports 35
)
# These need python3: the paused line's cable (tests/duplex_cable.py) and the trickle of
# windows-host-reads-at-once.
find_program(QUORVANE_PYTHON python3)
if(QUORVANE_PYTHON)
    list(APPEND host_wine_cases windows-host-paused-line 30 windows-host-reads-at-once 34)
else()
    message(STATUS "COM port tests under Wine: no python3, host.wine.windows-host-paused-line and windows-host-reads-at-once not added")
endif()
# quorvane-host.exe --simulate, and quorvane-master.exe --csv.
list(APPEND host_wine_cases
    windows-host-simulate 45
    windows-master-csv 46
    # quorvane-host.exe --fault, and faults on its --stdin.
    windows-host-faults 61
    # quorvane-host.exe --scenario and --record against the Linux host's.
    windows-host-scenario 47
)
# quorvane-host.exe --web: its page in a browser on Linux.
set(page_wine_cases
    windows-host-page-exchange 52
    windows-host-page-gate 53
    windows-host-page-token 54
    windows-host-page-fault 55
    windows-host-page-force 56
)
list(APPEND host_wine_cases ${page_wine_cases})
# The same in a prefix of their own, with Wine's graphics driver as it comes and no
# display: Qt's event loop cannot run there.
set(headless_wine_cases
    windows-host-headless 28
    windows-master-headless 29
)
set(com_devices ${CMAKE_BINARY_DIR}/host-com)

# A prefix with the COM ports of `cases` mapped; `option` is host_wine_prefix.sh's.
function(wine_com_prefix prefix cases option)
    set(numbers)
    foreach(item IN LISTS cases)
        if(item MATCHES "^[0-9]+$")
            list(APPEND numbers ${item})
        endif()
    endforeach()
    add_custom_command(OUTPUT ${prefix}/.made
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host_wine_prefix.sh ${option} ${prefix} ${com_devices} ${numbers}
        COMMAND ${CMAKE_COMMAND} -E touch ${prefix}/.made
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/host_wine_prefix.sh ${CMAKE_CURRENT_LIST_FILE}  # the cases' ports
        COMMENT "Wine prefix ${prefix} with COM ports mapped")
endfunction()
set(com_prefix ${CMAKE_BINARY_DIR}/wine-com)
set(headless_prefix ${CMAKE_BINARY_DIR}/wine-headless)
wine_com_prefix(${com_prefix} "${host_wine_cases}" "")
wine_com_prefix(${headless_prefix} "${headless_wine_cases}" --headless)

# A bench folder: the tools beside the library under test and Qt, as in the package.
set(tools_dir ${CMAKE_CURRENT_BINARY_DIR}/host-tools)
add_custom_target(quorvane_win32_host_tools ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tools_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${QUORVANE_TEST_WIN_TOOLS}/quorvane-host.exe ${QUORVANE_TEST_WIN_TOOLS}/quorvane-master.exe
            ${library_under_test} ${QUORVANE_WIN32_QT_RUNTIME} ${tools_dir}
    DEPENDS ${com_prefix}/.made ${headless_prefix}/.made
    COMMENT "The Windows tools, the library under test and Qt in ${tools_dir}")

function(host_wine_tests prefix cases)
    list(LENGTH cases n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET cases ${i} name)
        list(GET cases ${j} number)
        add_test(NAME host.wine.${name}
            COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host_wine_test.sh ${name} ${number})
        set_tests_properties(host.wine.${name} PROPERTIES
            TIMEOUT 120
            ENVIRONMENT "WINEPREFIX=${prefix};QUORVANE_WIN_TOOLS=${tools_dir};QUORVANE_LINUX_TOOLS=${QUORVANE_TEST_LINUX_TOOLS};QUORVANE_DEVICES=${com_devices};QUORVANE_SOCAT=${QUORVANE_SOCAT};QUORVANE_PYTHON=${QUORVANE_PYTHON};QUORVANE_WEB_PYTHON=${QUORVANE_WEB_PYTHON};QUORVANE_WORK=${CMAKE_CURRENT_BINARY_DIR}/host-wine")
    endforeach()
endfunction()
host_wine_tests(${com_prefix} "${host_wine_cases}")
host_wine_tests(${headless_prefix} "${headless_wine_cases}")
foreach(item IN LISTS page_wine_cases)
    if(NOT item MATCHES "^[0-9]+$")
        # A browser is several processes: counted as three cores when ctest shares them out.
        set_tests_properties(host.wine.${item} PROPERTIES TIMEOUT 240 PROCESSORS 3)
    endif()
endforeach()
if(QUORVANE_PYTHON)
    # Some thousand exchanges fill the line first; 50 s on a busy machine of 15 cores.
    set_tests_properties(host.wine.windows-host-paused-line PROPERTIES TIMEOUT 300)
endif()
