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
            "FAIL +library +there is no file no-such-folder/Quorvane.dll: give the path of a Quorvane[.](so|dll)\n$"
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
    # With no library beside it and none built: both places named, neither as the other.
    add_test(NAME QuorvaneCheck.SaysWhereItLooked
        COMMAND ${CMAKE_COMMAND} -DSTATUS=1
                "-DEXPECT=^FAIL +library +there is no Quorvane.so in [^\n]*/check_alone/, beside quorvane-check-alone, nor the one built with it, [^\n]*/check_alone/no-build/Quorvane.so: put it there, or give its path [(]quorvane-check-alone PATH[)]\n$"
                -P ${expect} $<TARGET_FILE:quorvane-check-alone>)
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
# The first line names the library, with the version and commit its resource carries.
set(library_line "^ok +library +[^\n]*[\\]Quorvane.dll: version [0-9]+[.][0-9]+[.][0-9]+, commit [0-9a-f]+[^\n]*\n")
add_test(NAME QuorvaneCheck.AllCasesHold
    COMMAND ${CMAKE_COMMAND} -DSTATUS=0 -DREJECT=FAIL
            "-DEXPECT=${library_line}ok +qt +[^\n]*QtCore4.dll 4[.]8[.]7: ${qt_kind}\n.*quorvane-check: [0-9]+ of [0-9]+ cases hold"
            -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/check_library/quorvane-check.exe)

# In a folder whose name is not ASCII: the same, with the folder named as it is.
set(non_ascii_folder ${CMAKE_CURRENT_BINARY_DIR}/check_non_ascii/Prüfstand)
add_custom_target(check_non_ascii ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${non_ascii_folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${check_program} ${QUORVANE_WIN32_QT_RUNTIME} ${non_ascii_folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${library_under_test} ${non_ascii_folder}/Quorvane.dll
    COMMENT "quorvane-check folder check_non_ascii/Prüfstand")
add_dependencies(check_non_ascii quorvane_wine_prefix)
if(NOT QUORVANE_TEST_CHECK_PROGRAM)
    add_dependencies(check_non_ascii quorvane-check)
endif()
if(NOT QUORVANE_TEST_LIBRARY)
    add_dependencies(check_non_ascii Quorvane)
endif()
add_test(NAME QuorvaneCheck.InANonAsciiFolder
    COMMAND ${CMAKE_COMMAND} -DSTATUS=0 -DREJECT=FAIL
            "-DEXPECT=^ok +library +[^\n]*[\\]Prüfstand[\\]Quorvane.dll: version [^\n]*\nok +qt +[^\n]*[\\]Prüfstand[\\]QtCore4.dll 4[.]8[.]7[^\n]*\nok +load +[^\n]*[\\]Prüfstand[\\]Quorvane.dll: 13 entry points.*quorvane-check: [0-9]+ of [0-9]+ cases hold"
            -P ${expect} ${wine} ${non_ascii_folder}/quorvane-check.exe)
# The same library given on the command line by its path, which reaches the program
# as wide text.
add_test(NAME QuorvaneCheck.GivenANonAsciiPath
    COMMAND ${CMAKE_COMMAND} -DSTATUS=0 -DREJECT=FAIL "-DARGUMENTS=Z:${non_ascii_folder}/Quorvane.dll"
            "-DEXPECT=^ok +library +Z:[^\n]*/Prüfstand/Quorvane.dll: version [^\n]*\nok +qt [^\n]*\nok +load +Z:[^\n]*/Prüfstand/Quorvane.dll: 13 entry points.*quorvane-check: [0-9]+ of [0-9]+ cases hold"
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
            "-DEXPECT=^ok +library [^\n]*\nok +qt +[^\n]*QtCored4.dll 4[.]8[.]7: ${debug_kind}; a debug Qt, as a host built in debug mode has\n.*quorvane-check: [0-9]+ of [0-9]+ cases hold"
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
            "-DEXPECT=^FAIL +library +there is no Quorvane.dll in [^\n]*[\\]check_no_library[\\], beside quorvane-check.exe: put it there, or give its path [(]quorvane-check.exe PATH[)]\n$"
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
    COMMAND ${CMAKE_COMMAND} -DSTATUS=1 "-DEXPECT=FAIL +load +Quorvane.dll needs QtCored4.dll, which is neither in [^\n]*[\\]check_debug_qt[\\] nor in Windows' own folders"
            -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/check_debug_qt/quorvane-check.exe)

# QtCore4.dll there, but not the compiler's runtime it loads itself (the project's Qt,
# built by MinGW): the DLL that is missing is named, not QtCore4.dll.
if(QUORVANE_WIN32_FLAVOUR STREQUAL "native" AND QUORVANE_WIN32_QT_RUNTIME MATCHES "libstdc[+][+]-6[.]dll")
    set(libgcc ${QUORVANE_WIN32_QT_RUNTIME})
    list(FILTER libgcc INCLUDE REGEX "libgcc_s_dw2-1[.]dll$")
    set(libstdcxx ${QUORVANE_WIN32_QT_RUNTIME})
    list(FILTER libstdcxx INCLUDE REGEX "libstdc[+][+]-6[.]dll$")
    set(qt_runtime_cases
        # folder, DLLs beside QtCore4.dll, what the qt line says
        check_qt_without_runtime ""
            "QtCore4.dll needs libgcc_s_dw2-1.dll, which is neither in [^\n]*[\\]check_qt_without_runtime[\\] nor in Windows' own folders: put it beside QtCore4.dll [(]and 1 more missing import[)]\n"
        check_qt_without_libstdcxx "${libgcc}"
            "QtCore4.dll needs libstdc[+][+]-6.dll, which is neither in [^\n]*[\\]check_qt_without_libstdcxx[\\] nor in Windows' own folders: put it beside QtCore4.dll\n"
        # libstdc++-6.dll is there but needs the missing libgcc_s_dw2-1.dll: one missing.
        check_qt_without_libgcc "${libstdcxx}"
            "QtCore4.dll needs libgcc_s_dw2-1.dll, which is neither in [^\n]*[\\]check_qt_without_libgcc[\\] nor in Windows' own folders: put it beside QtCore4.dll\n"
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
            COMMAND ${CMAKE_COMMAND} -DSTATUS=1 "-DEXPECT=^ok +library [^\n]*\nFAIL +qt +${said}"
                    -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/${name}/quorvane-check.exe
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name})
    endforeach()
endif()

# Files that are no 32-bit DLL, in the library's place or Qt Core's: each named for what
# it is, with its folder and what to do. The 64-bit DLL is a real one, linked by lld.
find_program(QUORVANE_CLANG clang REQUIRED)
find_program(QUORVANE_LLD_LINK lld-link REQUIRED)
set(dll64 ${CMAKE_CURRENT_BINARY_DIR}/check_x64/probe64.dll)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/check_x64/probe64.c "int probe64(void) { return 64; }\n")
add_custom_command(OUTPUT ${dll64}
    COMMAND ${QUORVANE_CLANG} --target=x86_64-pc-windows-msvc -c ${CMAKE_CURRENT_BINARY_DIR}/check_x64/probe64.c
            -o ${CMAKE_CURRENT_BINARY_DIR}/check_x64/probe64.obj
    COMMAND ${QUORVANE_LLD_LINK} /dll /noentry /machine:x64 /export:probe64 /out:${dll64}
            ${CMAKE_CURRENT_BINARY_DIR}/check_x64/probe64.obj
    COMMENT "a 64-bit DLL")
add_custom_target(check_x64_dll ALL DEPENDS ${dll64})
set(text_file ${CMAKE_CURRENT_BINARY_DIR}/check_x64/page.html)
file(WRITE ${text_file} "<html><body>Not Found</body></html>\n")
set(empty_file ${CMAKE_CURRENT_BINARY_DIR}/check_x64/empty)
file(WRITE ${empty_file} "")
set(wrong_files
    # folder, what stands in the file's place (FOLDER: a folder), which file, what is said
    check_wrong_x64 ${dll64} Quorvane.dll
        "is a 64-bit DLL: the host is a 32-bit program and loads only 32-bit DLLs. take the Quorvane.dll built for 32-bit Windows"
    check_wrong_text ${text_file} Quorvane.dll
        "is not a DLL at all [(]it starts \"<html><b\"[)]: copy the real Quorvane.dll there"
    check_wrong_empty ${empty_file} Quorvane.dll
        "is an empty file [(]0 bytes[)], a copy that did not finish: copy Quorvane.dll there again"
    check_wrong_folder FOLDER Quorvane.dll
        "is a folder, not a file: put the file Quorvane.dll there in its place"
    check_qt_x64 ${dll64} QtCore4.dll
        "is a 64-bit DLL: the host is a 32-bit program and loads only 32-bit DLLs. take the QtCore4.dll built for 32-bit Windows"
    check_qt_text ${text_file} QtCore4.dll
        "is not a DLL at all [(]it starts \"<html><b\"[)]: copy the real QtCore4.dll there"
)
list(LENGTH wrong_files n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 4)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    math(EXPR l "${i} + 3")
    list(GET wrong_files ${i} name)
    list(GET wrong_files ${j} stand_in)
    list(GET wrong_files ${k} file)
    list(GET wrong_files ${l} said)
    check_folder(${name} ${library_under_test})
    if(NOT QUORVANE_TEST_LIBRARY)
        add_dependencies(${name} Quorvane)
    endif()
    add_dependencies(${name} check_x64_dll)
    set(target_file ${CMAKE_CURRENT_BINARY_DIR}/${name}/${file})
    if(stand_in STREQUAL "FOLDER")
        add_custom_command(TARGET ${name} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E rm -rf ${target_file}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${target_file})
    else()
        add_custom_command(TARGET ${name} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy ${stand_in} ${target_file})
    endif()
    if(file STREQUAL "Quorvane.dll")
        set(expected "^FAIL +library +[^\n]*[\\]${name}[\\]Quorvane.dll ${said}")
    else()
        set(expected "^ok +library [^\n]*\nFAIL +qt +[^\n]*[\\]${name}[\\]QtCore4.dll ${said}")
    endif()
    add_test(NAME QuorvaneCheck.NamesAWrongFile.${name}
        COMMAND ${CMAKE_COMMAND} -DSTATUS=1 "-DEXPECT=${expected}"
                -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/${name}/quorvane-check.exe)
endforeach()

# A DLL built before the version resource carried the commit: its version, "no commit".
set(QUORVANE_BUILD_VERSION ${PROJECT_VERSION})
set(QUORVANE_DESCRIPTION "Quorvane communication driver")
set(QUORVANE_COPYRIGHT "")
configure_file(${PROJECT_SOURCE_DIR}/cmake/Quorvane.rc.in ${CMAKE_CURRENT_BINARY_DIR}/check_no_commit.rc @ONLY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/check_no_commit.cpp
     "// Only the version resource matters here.\nextern \"C\" __declspec(dllexport) int QueryFinishFlag() { return 1; }\n")
add_library(no_commit_dll SHARED ${CMAKE_CURRENT_BINARY_DIR}/check_no_commit.cpp ${CMAKE_CURRENT_BINARY_DIR}/check_no_commit.rc)
target_link_options(no_commit_dll PRIVATE -static)
set_target_properties(no_commit_dll PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/no_commit_dll)
quorvane_tool_target(no_commit_dll)
check_folder(check_no_commit $<TARGET_FILE:no_commit_dll>)
add_dependencies(check_no_commit no_commit_dll)
add_test(NAME QuorvaneCheck.SaysADllHasNoCommit
    COMMAND ${CMAKE_COMMAND} -DSTATUS=1
            "-DEXPECT=^ok +library +[^\n]*[\\]check_no_commit[\\]Quorvane.dll: version ${PROJECT_VERSION}, no commit [(]built before the version carried one[)]\n"
            -P ${expect} ${wine} ${CMAKE_CURRENT_BINARY_DIR}/check_no_commit/quorvane-check.exe)
