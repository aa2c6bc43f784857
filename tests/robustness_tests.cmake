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

# The host-contract fuzz target (fuzz/host_contract_fuzz.cpp) fed from a fixed seed. Over
# Qt 4 its host list records come from operator new, freed by the library with free.
if(NOT WIN32)
    set(contract_dir ${PROJECT_SOURCE_DIR}/fuzz)
    add_executable(host_contract_rerun host_contract_rerun_main.cpp ${contract_dir}/host_contract_fuzz.cpp
        ${contract_dir}/host_contract.cpp ${contract_dir}/host_contract_steps.cpp
        ${contract_dir}/host_contract_values.cpp)
    target_include_directories(host_contract_rerun PRIVATE ${contract_dir})
    target_link_libraries(host_contract_rerun PRIVATE quorvane_test_harness)
    # Under GCC's AddressSanitizer, whose runtime is a shared library, the target's
    # sanitizer options (the heap limit) are read only when the program exports them.
    target_link_options(host_contract_rerun PRIVATE -Wl,--export-dynamic-symbol=__asan_default_options)
    quorvane_tool_target(host_contract_rerun)
    add_test(NAME HostContract.FixedSeedInputs COMMAND host_contract_rerun)
    set_tests_properties(HostContract.FixedSeedInputs PROPERTIES TIMEOUT 600)
endif()
