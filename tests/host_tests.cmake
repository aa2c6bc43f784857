# The stand-in host and the master tool, run as the processes they are.
# tools/ builds them only on Linux against Qt 5 (QtSerialPort).
if(NOT QUORVANE_QT_MAJOR EQUAL 5 OR WIN32)
    return()
endif()

# The virtual serial cable of the line-fault tests (cmake/deps.sh installs it).
find_program(QUORVANE_SOCAT socat)
if(NOT QUORVANE_SOCAT)
    set(QUORVANE_SOCAT socat)
endif()

# Exports three of the thirteen entry points.
add_library(host_stub_library MODULE host_stub_library.cpp)
set_target_properties(host_stub_library PROPERTIES PREFIX "" OUTPUT_NAME StubQuorvane)
quorvane_tool_target(host_stub_library)
# Exports all thirteen; DataCom returns null.
add_library(host_null_result_library MODULE host_null_result_library.cpp)
set_target_properties(host_null_result_library PROPERTIES PREFIX "" OUTPUT_NAME NullResultQuorvane)
quorvane_tool_target(host_null_result_library)

add_executable(host_tools_test
    host_end_to_end_test.cpp
    host_command_line_test.cpp
    host_line_faults_test.cpp
    host_line_stall_test.cpp
    host_simulate_test.cpp
    host_faults_test.cpp
    host_scenario_test.cpp
    tool_support/child_process.cpp
    tool_support/host_output.cpp
    tool_support/host_process.cpp
    tool_support/line_end.cpp
    tool_support/scratch_file.cpp
    tool_support/serial_cable.cpp
)
target_link_libraries(host_tools_test PRIVATE quorvane_test_harness GTest::gtest_main)
target_compile_definitions(host_tools_test PRIVATE
    QUORVANE_HOST_PROGRAM="$<TARGET_FILE:quorvane-host>"
    QUORVANE_MASTER_PROGRAM="$<TARGET_FILE:quorvane-master>"
    QUORVANE_STUB_LIBRARY="$<TARGET_FILE:host_stub_library>"
    QUORVANE_NULL_RESULT_LIBRARY="$<TARGET_FILE:host_null_result_library>"
    QUORVANE_SOCAT="${QUORVANE_SOCAT}"
    QUORVANE_VERSION="${PROJECT_VERSION}"
    QUORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(host_tools_test quorvane-host quorvane-master host_stub_library host_null_result_library)
quorvane_tool_target(host_tools_test)
gtest_discover_tests(host_tools_test TEST_PREFIX "host." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# quorvane-master's command table and decoding, against the built driver, with no line.
add_executable(master_commands_test master_commands_test.cpp)
target_link_libraries(master_commands_test PRIVATE quorvane_master_commands quorvane_test_harness GTest::gtest_main)
quorvane_tool_target(master_commands_test)
gtest_discover_tests(master_commands_test TEST_PREFIX "host." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# quorvane-host's gathering rules, against the built driver, with no line and no clock.
add_executable(host_gatherer_test host_gatherer_test.cpp)
target_link_libraries(host_gatherer_test PRIVATE quorvane_host_gatherer quorvane_test_harness GTest::gtest_main)
quorvane_tool_target(host_gatherer_test)
gtest_discover_tests(host_gatherer_test TEST_PREFIX "host." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# When each fault acts and what it does to a reply, on the faults' library with the time
# given by the test.
add_executable(host_faults_when_test host_faults_when_test.cpp)
target_link_libraries(host_faults_when_test PRIVATE quorvane_faults GTest::gtest_main)
quorvane_tool_target(host_faults_when_test)
gtest_discover_tests(host_faults_when_test TEST_PREFIX "host." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# The serial ports the tools list, from a made-up /dev and /sys.
add_executable(host_port_list_test host_port_list_test.cpp)
target_link_libraries(host_port_list_test PRIVATE quorvane_tool_parts GTest::gtest_main)
quorvane_tool_target(host_port_list_test)
gtest_discover_tests(host_port_list_test TEST_PREFIX "host." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# What terminal programs send for Enter, Ctrl-J and Backspace, each driven through tmux
# against the host (the packages: cmake/deps.sh terminals).
foreach(program picocom picocom-crcrlf picocom-crlf miniterm miniterm-lf minicom screen cu)
    add_test(NAME host.terminal.${program}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/host_terminals_test.sh ${program} $<TARGET_FILE:quorvane-host>
                     ${QUORVANE_SOCAT})
    set_tests_properties(host.terminal.${program} PROPERTIES TIMEOUT 120)
endforeach()

# The Windows line's write queue, which is plain Qt Core.
add_executable(write_queue_test write_queue_test.cpp)
target_link_libraries(write_queue_test PRIVATE quorvane_tool_parts GTest::gtest_main)
quorvane_tool_target(write_queue_test)
gtest_discover_tests(write_queue_test TEST_PREFIX "host." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# make demo's transcript: every command line it prints runs as printed.
add_test(NAME host.demo-lines-run-as-printed
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/demo_test.sh ${PROJECT_BINARY_DIR}
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

# The simulated unit's model and parameters, with time stepped by the test.
add_executable(unit_model_test unit_model_test.cpp unit_overrides_test.cpp)
target_link_libraries(unit_model_test PRIVATE quorvane_unit GTest::gtest_main)
quorvane_tool_target(unit_model_test)
gtest_discover_tests(unit_model_test TEST_PREFIX "host." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# Scenarios read, refused and played over the unit's model, with time stepped by the test.
add_executable(scenario_test scenario_test.cpp)
target_link_libraries(scenario_test PRIVATE quorvane_scenario GTest::gtest_main)
quorvane_tool_target(scenario_test)
gtest_discover_tests(scenario_test TEST_PREFIX "host." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# quorvane-host --web: the page, its server and the browser tests.
include(web_tests.cmake)
