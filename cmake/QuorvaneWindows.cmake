# What the Windows DLL carries beyond its code: a version resource from
# project(VERSION), the compiler's runtime linked in, and the integrators' README of
# the package (make dist). Included by the top-level CMakeLists.txt on Windows.

enable_language(RC)
set(QUORVANE_WINDOWS_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

function(quorvane_windows_dll target)
    set(QUORVANE_DESCRIPTION "Quorvane communication driver (Qt ${QUORVANE_QT_VERSION})")
    set(QUORVANE_COPYRIGHT "Copyright (C) 2026 the Quorvane developers")
    configure_file(${QUORVANE_WINDOWS_TEMPLATES}/Quorvane.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    # Exports under names C++ cannot spell: the constructor as Visual C++ names it.
    target_sources(${target} PRIVATE ${QUORVANE_WINDOWS_TEMPLATES}/Quorvane.def)

    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # The compiler's runtime goes inside the DLL: a host's folder may hold other,
        # older libgcc_s/libstdc++ DLLs under the same names. A release DLL carries no
        # symbols.
        target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
    endif()

    # The README names the compiler as it names itself, and the Debian package it came
    # from. Windows line ends.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} --version OUTPUT_VARIABLE compiler_text ERROR_QUIET)
    string(REGEX MATCH "^[^\n]*" QUORVANE_COMPILER "${compiler_text}")
    get_filename_component(compiler_path ${CMAKE_CXX_COMPILER} REALPATH)
    execute_process(COMMAND dpkg-query -S ${compiler_path} OUTPUT_VARIABLE compiler_package ERROR_QUIET)
    string(REGEX MATCH "^[^:]+" compiler_package "${compiler_package}")
    if(compiler_package)
        execute_process(COMMAND dpkg-query -W -f=\${Version} ${compiler_package}
                        OUTPUT_VARIABLE compiler_package_version ERROR_QUIET)
        string(APPEND QUORVANE_COMPILER ", Debian package ${compiler_package} ${compiler_package_version}")
    endif()
    configure_file(${QUORVANE_WINDOWS_TEMPLATES}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt
                   @ONLY NEWLINE_STYLE CRLF)
endfunction()
