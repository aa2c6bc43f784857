# Warnings as errors on the project's own targets; Qt and GoogleTest headers come in
# as system headers through their imported targets.
function(quorvane_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /WX)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    endif()
endfunction()

# The library's own code: C++11 at most, no compiler extensions, so that the host's
# Qt 4 toolchain builds it too.
function(quorvane_library_target target)
    set_target_properties(${target} PROPERTIES CXX_STANDARD 11 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    quorvane_warnings(${target})
endfunction()

# Tests, tools and benchmarks.
function(quorvane_tool_target target)
    set_target_properties(${target} PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    quorvane_warnings(${target})
endfunction()
