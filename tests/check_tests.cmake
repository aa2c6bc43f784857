# quorvane-check: every case holds against the library under test, and a library that
# cannot load gets one line naming the missing import. Included by tests/CMakeLists.txt.

set(expect ${CMAKE_CURRENT_SOURCE_DIR}/expect_output.cmake)
set(all_hold -DSTATUS=0 "-DEXPECT=quorvane-check: [0-9]+ of [0-9]+ cases hold" -DREJECT=FAIL)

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
