# quorvane-check: every case holds against the library under test, and a library that
# cannot load gets one line naming the missing import. Included by tests/CMakeLists.txt.

set(expect ${CMAKE_CURRENT_SOURCE_DIR}/expect_output.cmake)
set(all_hold -DSTATUS=0 "-DEXPECT=quorvane-check: [0-9]+ of [0-9]+ cases hold" -DREJECT=FAIL)

# Its command line, the same on every platform: --help and --version answer, anything
# else that starts with a dash, or a second argument, is refused with status 2 (stdout
# empty: the refusal goes to stderr), and a library that is not there is named with
# where it was looked for.
function(check_command_line_cases program)
    set(cases
        # name, arguments, exit status, what stdout matches
        Help "--help" 0 "^Usage: quorvane-check[.a-z]* [[]LIBRARY[]]\n.*Exit status: 0 every case holds"
        HelpShort "-h" 0 "^Usage: "
        Version "--version" 0 "^quorvane-check [0-9]+[.][0-9]+[.][0-9]+\n$"
        UnknownOption "--helpme" 2 "^$"
        TwoLibraries "a.dll\;b.dll" 2 "^$"
        GivenLibraryNotThere "no-such-folder/Quorvane.dll" 1
            "FAIL +load +there is no file no-such-folder/Quorvane.dll: give the path of a Quorvane[.](so|dll)\n$"
    )
    list(LENGTH cases n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 4)
        math(EXPR j "${i} + 1")
        math(EXPR k "${i} + 2")
        math(EXPR l "${i} + 3")
        list(GET cases ${i} name)
        list(GET cases ${j} arguments)
        list(GET cases ${k} status)
        list(GET cases ${l} said)
        add_test(NAME QuorvaneCheck.CommandLine.${name}
            COMMAND ${CMAKE_COMMAND} -DSTATUS=${status} "-DEXPECT=${said}" "-DARGUMENTS=${arguments}" -P ${expect}
                    ${CMAKE_CROSSCOMPILING_EMULATOR} ${program})
    endforeach()
endfunction()

if(NOT WIN32)
    add_library(check_unloadable MODULE check_unloadable_library.cpp)
    target_include_directories(check_unloadable PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(check_unloadable PROPERTIES PREFIX "" OUTPUT_NAME UnloadableQuorvane)
    quorvane_tool_target(check_unloadable)
    add_dependencies(check_unloadable quorvane-check)

    add_test(NAME QuorvaneCheck.AllCasesHold
        COMMAND ${CMAKE_COMMAND} ${all_hold} -P ${expect} $<TARGET_FILE:quorvane-check> ${library_under_test})
    add_test(NAME QuorvaneCheck.NamesAMissingImport
        COMMAND ${CMAKE_COMMAND} -DSTATUS=1 "-DEXPECT=FAIL +load +[^\n]*undefined symbol: missingImport"
                -P ${expect} $<TARGET_FILE:quorvane-check> $<TARGET_FILE:check_unloadable>)
    # With no argument, from the build's host/ folder, the build's own library.
    add_test(NAME QuorvaneCheck.FindsTheBuildsLibrary
        COMMAND ${CMAKE_COMMAND} -DSTATUS=0 -DREJECT=FAIL
                "-DEXPECT=\nok +load +[^\n]*/Quorvane[.]so: 13 entry points[^\n]*\n.*quorvane-check: [0-9]+ of [0-9]+ cases hold"
                -P ${expect} $<TARGET_FILE:quorvane-check>)
    check_command_line_cases($<TARGET_FILE:quorvane-check>)
    return()
endif()

# On Windows the program runs as the integrator runs it: with no argument, from a
# folder holding it, a Quorvane.dll, QtCore4.dll and that Qt's runtime. The program
# under test is the deliverable's when given.
set(QUORVANE_TEST_CHECK_PROGRAM "" CACHE FILEPATH "quorvane-check.exe to test instead of the one built here")
if(QUORVANE_TEST_CHECK_PROGRAM)
    set(check_program ${QUORVANE_TEST_CHECK_PROGRAM})
else()
    set(check_program $<TARGET_FILE:quorvane-check>)
endif()
if(NOT CMAKE_DLLTOOL)
    string(REGEX REPLACE "g\\+\\+(-[a-z0-9]+)?$" "dlltool" guessed "${CMAKE_CXX_COMPILER}")
    find_program(CMAKE_DLLTOOL NAMES ${guessed} i686-w64-mingw32-dlltool dlltool REQUIRED)
endif()

# A folder for one run: the check program, `library` as Quorvane.dll, Qt beside them
# (QtCore4.dll and its runtime, or the files given after the library).
function(check_folder name library)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name})
    set(qt ${ARGN})
    if(NOT qt)
        set(qt ${QUORVANE_WIN32_QT_RUNTIME})
    endif()
    add_custom_target(${name} ALL
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${check_program} ${qt} ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${library} ${folder}/Quorvane.dll
        COMMENT "quorvane-check folder ${name}")
    add_dependencies(${name} quorvane_wine_prefix)
    if(NOT QUORVANE_TEST_CHECK_PROGRAM)
        add_dependencies(${name} quorvane-check)
    endif()
endfunction()

# A DLL whose one import is `function` from `dll`, which the folder cannot satisfy.
function(unloadable_dll name dll function)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
    set(implib ${CMAKE_CURRENT_BINARY_DIR}/lib${name}-imports.a)
    file(WRITE ${def} "LIBRARY ${dll}\nEXPORTS\n    ${function}\n")
    add_custom_command(OUTPUT ${implib}
        COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --output-lib ${implib}
        DEPENDS ${def})
    add_custom_target(${name}_imports DEPENDS ${implib})
    add_library(${name} SHARED check_unloadable_library.cpp)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    # dlltool prefixes plain C names with the i386 underscore, not another compiler's C++ names.
    if(function MATCHES "^\\?")
        set(symbol ${function})
    else()
        set(symbol _${function})
    endif()
    target_compile_definitions(${name} PRIVATE QUORVANE_MISSING_IMPORT="${symbol}")
    target_link_libraries(${name} PRIVATE ${implib})
    target_link_options(${name} PRIVATE -static)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}-dll)
    add_dependencies(${name} ${name}_imports)
    quorvane_tool_target(${name})
endfunction()

set(wine ${CMAKE_CROSSCOMPILING_EMULATOR})

check_folder(check_library ${library_under_test})
if(NOT QUORVANE_TEST_LIBRARY)
    add_dependencies(check_library Quorvane)
endif()
# Its first line names the kind of Qt beside it: MSVC's names and runtime beside an
# MSVC host's stand-in, GCC's otherwise.
if(QUORVANE_WIN32_FLAVOUR STREQUAL "msvc")
    set(qt_kind "MSVC names, C runtime msvcr90.dll")
else()
    set(qt_kind "Itanium names [(]GCC, MinGW[)], C runtime msvcrt.dll")
endif()
add_test(NAME QuorvaneCheck.AllCasesHold
    COMMAND ${CMAKE_COMMAND} -DSTATUS=0 -DREJECT=FAIL
            "-DEXPECT=^ok +qt +[^\n]*QtCore4.dll 4[.]8[.]7: ${qt_kind}\n.*quorvane-check: [0-9]+ of [0-9]+ cases hold"
            -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/check_library/quorvane-check.exe)

check_command_line_cases(${CMAKE_CURRENT_BINARY_DIR}/check_library/quorvane-check.exe)

# A host built in debug mode: QtCored4.dll in the folder, no QtCore4.dll. The check binds
# it, names it, and every case holds through the library, which binds the same one; an
# MSVC host's debug Qt brings its debug C runtime, which is named too.
set(debug_qt_runtime ${QUORVANE_WIN32_QT_RUNTIME})
list(FILTER debug_qt_runtime EXCLUDE REGEX "/QtCore4[.]dll$")
if(NOT QUORVANE_WIN32_DEBUG_QTCORE)
    set(QUORVANE_WIN32_DEBUG_QTCORE ${QUORVANE_QTCORE4_DLL})
endif()
check_folder(check_debug_host ${library_under_test} ${debug_qt_runtime})
add_custom_command(TARGET check_debug_host POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUORVANE_WIN32_DEBUG_QTCORE}
            ${CMAKE_CURRENT_BINARY_DIR}/check_debug_host/QtCored4.dll)
if(NOT QUORVANE_TEST_LIBRARY)
    add_dependencies(check_debug_host Quorvane)
endif()
if(TARGET quorvane_win32_flavour)
    add_dependencies(check_debug_host quorvane_win32_flavour)
endif()
if(QUORVANE_WIN32_FLAVOUR STREQUAL "msvc")
    set(debug_kind "MSVC names, C runtime msvcrtd.dll")
else()
    set(debug_kind "${qt_kind}")
endif()
add_test(NAME QuorvaneCheck.BindsADebugHostsQt
    COMMAND ${CMAKE_COMMAND} -DSTATUS=0 -DREJECT=FAIL
            "-DEXPECT=^ok +qt +[^\n]*QtCored4.dll 4[.]8[.]7: ${debug_kind}; a debug Qt, as a host built in debug mode has\n.*quorvane-check: [0-9]+ of [0-9]+ cases hold"
            -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/check_debug_host/quorvane-check.exe)

# No Quorvane.dll beside it: where it looked, and what to do.
add_custom_target(check_no_library ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/check_no_library
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${check_program} ${QUORVANE_WIN32_QT_RUNTIME}
            ${CMAKE_CURRENT_BINARY_DIR}/check_no_library
    COMMENT "quorvane-check folder check_no_library")
add_dependencies(check_no_library quorvane_wine_prefix)
if(NOT QUORVANE_TEST_CHECK_PROGRAM)
    add_dependencies(check_no_library quorvane-check)
endif()
add_test(NAME QuorvaneCheck.SaysTheLibraryIsNotThere
    COMMAND ${CMAKE_COMMAND} -DSTATUS=1
            "-DEXPECT=^ok +qt [^\n]*\nFAIL +load +there is no Quorvane.dll in [^\n]*[\\]check_no_library[\\], beside quorvane-check.exe: put it there, or give its path [(]quorvane-check.exe PATH[)]\n$"
            -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/check_no_library/quorvane-check.exe)

# A build of the library by another compiler against its own Qt: its Qt imports are
# not in this QtCore4.dll.
unloadable_dll(other_compiler_dll QtCore4.dll "??0QByteArray@@QAE@PBD@Z")
check_folder(check_other_compiler $<TARGET_FILE:other_compiler_dll>)
add_dependencies(check_other_compiler other_compiler_dll)
add_test(NAME QuorvaneCheck.NamesAFunctionQtLacks
    COMMAND ${CMAKE_COMMAND} -DSTATUS=1
            "-DEXPECT=FAIL +load +Quorvane.dll imports [?][?]0QByteArray@@QAE@PBD@Z from QtCore4.dll, which that QtCore4.dll does not export"
            -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/check_other_compiler/quorvane-check.exe)

# A debug build: it needs QtCored4.dll, which the folder does not hold.
unloadable_dll(debug_qt_dll QtCored4.dll _ZN10QByteArrayC1EPKc)
check_folder(check_debug_qt $<TARGET_FILE:debug_qt_dll>)
add_dependencies(check_debug_qt debug_qt_dll)
add_test(NAME QuorvaneCheck.NamesADllNotThere
    COMMAND ${CMAKE_COMMAND} -DSTATUS=1 "-DEXPECT=FAIL +load +Quorvane.dll needs QtCored4.dll, which cannot be loaded"
            -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/check_debug_qt/quorvane-check.exe)

# QtCore4.dll there, but not the compiler's runtime it loads itself (the project's Qt,
# built by MinGW): the DLL that is missing is named, not QtCore4.dll.
if(QUORVANE_WIN32_FLAVOUR STREQUAL "native" AND QUORVANE_WIN32_QT_RUNTIME MATCHES "libstdc[+][+]-6[.]dll")
    set(libgcc ${QUORVANE_WIN32_QT_RUNTIME})
    list(FILTER libgcc INCLUDE REGEX "libgcc_s_dw2-1[.]dll$")
    set(qt_runtime_cases
        # folder, DLLs beside QtCore4.dll, what the qt line says
        check_qt_without_runtime ""
            "QtCore4.dll needs libgcc_s_dw2-1.dll, which cannot be loaded from here [(]error 126[)] [(]and 1 more missing imports[)]"
        check_qt_without_libstdcxx "${libgcc}"
            "QtCore4.dll needs libstdc[+][+]-6.dll, which cannot be loaded from here [(]error 126[)]\n"
    )
    list(LENGTH qt_runtime_cases n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 3)
        math(EXPR j "${i} + 1")
        math(EXPR k "${i} + 2")
        list(GET qt_runtime_cases ${i} name)
        list(GET qt_runtime_cases ${j} beside)
        list(GET qt_runtime_cases ${k} said)
        check_folder(${name} ${library_under_test} ${QUORVANE_QTCORE4_DLL} ${beside})
        if(NOT QUORVANE_TEST_LIBRARY)
            add_dependencies(${name} Quorvane)
        endif()
        # Run from its folder: the loader looks in the current directory too, and this
        # one holds Qt's runtime.
        add_test(NAME QuorvaneCheck.NamesWhatQtCoreLacks.${name}
            COMMAND ${CMAKE_COMMAND} -DSTATUS=1 "-DEXPECT=^FAIL +qt +${said}"
                    -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/${name}/quorvane-check.exe
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name})
    endforeach()
endif()
