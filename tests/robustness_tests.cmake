# Long runs of the loaded library. Included by tests/CMakeLists.txt.

# A million mixed requests; resident memory must stay within a fixed bound.
quorvane_test(driver_soak_test driver_soak_test.cpp)
if(WIN32)
    target_link_libraries(driver_soak_test PRIVATE psapi)
endif()

# Loading and unloading a thousand times with a reply queued.
quorvane_test(driver_load_unload_test driver_load_unload_test.cpp)

# Load, ten thousand mixed requests, unload: the program that `make valgrind` runs
# under memcheck. On its own it checks the answers, so it runs in the suite too.
add_executable(driver_memcheck driver_memcheck_main.cpp)
target_link_libraries(driver_memcheck PRIVATE quorvane_test_harness)
quorvane_tool_target(driver_memcheck)
quorvane_platform_test(driver_memcheck)
add_test(NAME DriverMemcheck.TenThousandFrames COMMAND driver_memcheck)

# One seeded stream of host traffic, compared step by step with a recorded baseline.
quorvane_test(driver_replay_test driver_replay_test.cpp)
