# What the Windows DLL carries beyond its code: a version resource from
# project(VERSION), the compiler's runtime linked in, and the integrators' README of
# the package (make dist). Included by the top-level CMakeLists.txt on Windows.

enable_language(RC)
set(QUORVANE_WINDOWS_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

# TEMPLATE configured (@VAR@ only) into OUTPUT with Windows line ends throughout:
# configure_file's NEWLINE_STYLE leaves those inside a substituted value as they are.
# Written only when it changes, as configure_file does.
function(quorvane_configure_crlf template output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
    file(READ ${template} text)
    string(CONFIGURE "${text}" text @ONLY)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    set(old)
    if(EXISTS ${output})
        file(READ ${output} old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE ${output} "${text}")
    endif()
endfunction()

# The version with the commit the tree is at, "0.1.0+g<12 hex digits>", and
# ".modified" after it when the tree differs from it: two builds can be told apart
# by their Properties. Without git, the version alone. Twelve digits, not git's
# --short, whose length depends on how many objects a clone holds.
function(quorvane_build_version out)
    set(version ${PROJECT_VERSION})
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
        if(NOT failed AND commit MATCHES "^[0-9a-f]+$")
            string(SUBSTRING ${commit} 0 12 short)
            set(version "${version}+g${short}")
            execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain
                            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE changes ERROR_QUIET)
            if(changes)
                set(version "${version}.modified")
            endif()
        endif()
    endif()
    set(${out} ${version} PARENT_SCOPE)
endfunction()

function(quorvane_windows_dll target)
    quorvane_build_version(QUORVANE_BUILD_VERSION)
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
    # MSVC's constructor name as the module definition exports it: written in the
    # template, its @QAE@ would be taken for a variable.
    file(STRINGS ${QUORVANE_WINDOWS_TEMPLATES}/Quorvane.def msvc_constructor REGEX "\\?\\?0Quorvane")
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" QUORVANE_MSVC_CONSTRUCTOR "${msvc_constructor}")
    # The package's unit.ini: the demo's registers under a comment of its own (the
    # demo's speaks of make demo), shown whole in the README.
    set(demo_ini ${PROJECT_SOURCE_DIR}/tools/demo/demo.ini)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${demo_ini})
    file(READ ${demo_ini} demo)
    string(REGEX REPLACE "^(;[^\n]*\n)+" "" QUORVANE_DEMO_REGISTERS "${demo}")
    string(REGEX REPLACE "\n+$" "" QUORVANE_DEMO_REGISTERS "${QUORVANE_DEMO_REGISTERS}")
    quorvane_configure_crlf(${QUORVANE_WINDOWS_TEMPLATES}/unit.ini.in ${CMAKE_CURRENT_BINARY_DIR}/unit.ini)
    file(READ ${CMAKE_CURRENT_BINARY_DIR}/unit.ini unit)
    string(REPLACE "\r" "" unit "${unit}")
    string(REGEX REPLACE "\n$" "" unit "${unit}")
    string(REPLACE "\n" "\n  " unit "${unit}")
    string(REPLACE "\n  \n" "\n\n" QUORVANE_UNIT_INI "  ${unit}")
    # The commit is the package's to fill in (make dist): the build folder outlives it.
    set(QUORVANE_COMMIT "@QUORVANE_COMMIT@")
    quorvane_configure_crlf(${QUORVANE_WINDOWS_TEMPLATES}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
endfunction()
