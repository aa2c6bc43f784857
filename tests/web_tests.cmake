# The page of quorvane-host --web: its server's rules and its store, in-process on a
# port of each test's own (bound as port 0).
add_executable(web_server_test web_server_test.cpp)
target_link_libraries(web_server_test PRIVATE quorvane_web GTest::gtest_main)
quorvane_tool_target(web_server_test)
gtest_discover_tests(web_server_test TEST_PREFIX "web." DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
