# The page of quorvane-host --web: its server's rules and its store, in-process on a
# port of each test's own (bound as port 0).
add_executable(web_server_test web_server_test.cpp)
target_link_libraries(web_server_test PRIVATE quorvane_web GTest::gtest_main)
quorvane_tool_target(web_server_test)
gtest_discover_tests(web_server_test TEST_PREFIX "web." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# The page in Debian's headless chromium (tests/web_page_test.py), against the host on
# a pseudo-terminal of its own with the master on it: each case its own host, port,
# browser profile and work folder. The screenshots stay in web-artefacts/.
include(${CMAKE_CURRENT_LIST_DIR}/web_python.cmake)
set(web_test ${CMAKE_CURRENT_SOURCE_DIR}/web_page_test.py)
set(web_host $<TARGET_FILE:quorvane-host> --pty --preset ${CMAKE_CURRENT_SOURCE_DIR}/web_unit.ini)
function(web_page_test name case)
    add_test(NAME web.page.${name}
        COMMAND ${QUORVANE_WEB_PYTHON} ${web_test} ${case} --work ${CMAKE_CURRENT_BINARY_DIR}/web-work
                --artefacts ${CMAKE_CURRENT_BINARY_DIR}/web-artefacts --master $<TARGET_FILE:quorvane-master>
                -- ${ARGN})
    # A browser is several processes: counted as three cores when ctest shares them out.
    set_tests_properties(web.page.${name} PROPERTIES TIMEOUT 240 PROCESSORS 3)
endfunction()
web_page_test(simulated-exchange exchange ${web_host} --simulate --speed 20 --seed 1)
web_page_test(registers-only-exchange exchange $<TARGET_FILE:quorvane-host> --pty --word rtv1_temperature=-12.5)
web_page_test(gate gate ${web_host} --simulate --speed 20 --seed 2)
web_page_test(token token ${web_host} --simulate)
web_page_test(fault fault ${web_host} --simulate --speed 20)
web_page_test(force force ${web_host} --simulate --speed 20)
web_page_test(refusals refusals ${web_host} --simulate --speed 20)
web_page_test(port-in-use port-in-use ${web_host} --simulate)
web_page_test(exposed exposed ${web_host} --simulate)
