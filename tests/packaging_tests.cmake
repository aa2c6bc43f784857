# The packaging scripts' own logic: cmake/deps.sh against stand-ins for apt and dpkg
# (two runs at once, a lock held by another apt). The zip of `make dist` is checked by
# that target itself (tests/dist_test.sh).
if(NOT WIN32)
    add_test(NAME packaging.deps_lock COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/deps_test.sh)
endif()
