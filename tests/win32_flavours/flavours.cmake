# The test programs beside another kind of host's Qt: included by win32_tests.cmake
# when QUORVANE_WIN32_FLAVOUR is mingw44 or msvc (README.md beside this file). The test
# programs link the project's Qt under the name QtCore4g.dll; beside them, as
# QtCore4.dll, stands the stand-in made from it for that kind of host. Sets
#   QUORVANE_TEST_QTCORE              the Qt the test programs link (QtCore4g.dll)
#   QUORVANE_WIN32_QT_RUNTIME         what goes beside them: the stand-in, QtCore4g.dll
#                                     and the runtime it needs
#   QUORVANE_WIN32_HOST_LINK_OPTIONS  the host's C runtime for a test program
#   QUORVANE_WIN32_DEBUG_QTCORE       what stands for that host's Qt built in debug mode
#                                     (copied as QtCored4.dll)
# and adds the checks of import and export tables that Wine does not make.

set(flavour_dir ${CMAKE_CURRENT_BINARY_DIR}/win32_flavours)
set(flavour_scripts ${CMAKE_CURRENT_LIST_DIR})

# The MinGW-w64 binutils beside the compiler; lld-link and clang from LLVM.
string(REGEX REPLACE "g\\+\\+(-[a-z0-9]+)?$" "" mingw_tool_prefix "${CMAKE_CXX_COMPILER}")
set(flavour_env)
foreach(tool objdump dlltool c++filt as)
    string(TOUPPER ${tool} variable)
    string(REPLACE "C++" "CXX" variable ${variable})
    find_program(QUORVANE_MINGW_${variable} NAMES ${mingw_tool_prefix}${tool} i686-w64-mingw32-${tool})
    if(NOT QUORVANE_MINGW_${variable})
        message(FATAL_ERROR "QUORVANE_WIN32_FLAVOUR ${QUORVANE_WIN32_FLAVOUR}: no ${mingw_tool_prefix}${tool}")
    endif()
    list(APPEND flavour_env ${variable}=${QUORVANE_MINGW_${variable}})
endforeach()
foreach(tool lld-link clang++)
    string(TOUPPER ${tool} variable)
    string(REPLACE "-" "_" variable ${variable})
    string(REPLACE "+" "X" variable ${variable})
    find_program(QUORVANE_${variable} ${tool})
    if(NOT QUORVANE_${variable})
        message(FATAL_ERROR "QUORVANE_WIN32_FLAVOUR ${QUORVANE_WIN32_FLAVOUR}: no ${tool} (cmake/deps.sh flavours)")
    endif()
    list(APPEND flavour_env ${variable}=${QUORVANE_${variable}})
endforeach()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libmsvcr90.a
                OUTPUT_VARIABLE msvcr90_implib OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${msvcr90_implib}" OR NOT EXISTS "${msvcr90_implib}")
    message(FATAL_ERROR "QUORVANE_WIN32_FLAVOUR ${QUORVANE_WIN32_FLAVOUR}: MinGW-w64's libmsvcr90.a not found")
endif()
get_filename_component(mingw_lib ${msvcr90_implib} DIRECTORY)
list(APPEND flavour_env CXX=${CMAKE_CXX_COMPILER} MINGW_LIB=${mingw_lib})

# The real Qt as QtCore4g.dll and its import library, then the stand-in.
set(qtcore4g ${flavour_dir}/QtCore4g.dll ${flavour_dir}/libQtCore4g.a ${flavour_dir}/QtCore4g.exports)
add_custom_command(OUTPUT ${qtcore4g}
    COMMAND ${CMAKE_COMMAND} -E env ${flavour_env}
            ${flavour_scripts}/facade.sh qtcore4g ${flavour_dir} ${QUORVANE_QTCORE4_DLL}
    DEPENDS ${QUORVANE_QTCORE4_DLL} ${flavour_scripts}/facade.sh ${flavour_scripts}/dll_exports.awk
    COMMENT "QtCore4g.dll: the real Qt under another name, and its import library")
set(facade ${flavour_dir}/${QUORVANE_WIN32_FLAVOUR}/QtCore4.dll)
# A debug host's QtCored4.dll: the stand-in under that name; for MSVC one of its own, on
# a debug C runtime.
set(QUORVANE_WIN32_DEBUG_QTCORE ${facade})
set(facade_outputs ${facade})
if(QUORVANE_WIN32_FLAVOUR STREQUAL "msvc")
    set(QUORVANE_WIN32_DEBUG_QTCORE ${flavour_dir}/msvc/debug/QtCored4.dll)
    list(APPEND facade_outputs ${QUORVANE_WIN32_DEBUG_QTCORE})
endif()
if(QUORVANE_WIN32_FLAVOUR STREQUAL "mingw44")
    set(facade_input ${QT_HEADERS_DIR})
    set(facade_depends ${flavour_scripts}/clang_decls.awk ${flavour_scripts}/mingw44_facade.awk
        ${flavour_scripts}/popped_words.awk)
    set(facade_comment "QtCore4.dll as MinGW GCC 4.4 builds it: \`this\` on the stack")
else()
    set(facade_input ${PROJECT_SOURCE_DIR}/qt4/qt4_names.h)
    set(facade_depends ${facade_input})
    set(facade_comment "QtCore4.dll as MSVC builds it: MSVC's names, msvcr90.dll")
endif()
add_custom_command(OUTPUT ${facade_outputs}
    COMMAND ${CMAKE_COMMAND} -E env ${flavour_env}
            ${flavour_scripts}/facade.sh ${QUORVANE_WIN32_FLAVOUR} ${flavour_dir} ${facade_input}
    DEPENDS ${qtcore4g} ${flavour_scripts}/facade.sh ${facade_depends}
    COMMENT "${facade_comment}")
add_custom_target(quorvane_win32_flavour DEPENDS ${qtcore4g} ${facade_outputs})

# The test programs link QtCore4g.dll with the real Qt's headers and definitions. Every
# test program waits for quorvane_win32_runtime (win32_tests.cmake), which waits for this.
add_library(quorvane_qtcore4g INTERFACE)
target_link_libraries(quorvane_qtcore4g INTERFACE ${flavour_dir}/libQtCore4g.a)
foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value ${QUORVANE_QTCORE} ${property})
    if(value)
        set_property(TARGET quorvane_qtcore4g PROPERTY ${property} "${value}")
    endif()
endforeach()
set(QUORVANE_TEST_QTCORE quorvane_qtcore4g)

list(REMOVE_ITEM QUORVANE_WIN32_QT_RUNTIME ${QUORVANE_QTCORE4_DLL})
list(APPEND QUORVANE_WIN32_QT_RUNTIME ${facade} ${flavour_dir}/QtCore4g.dll)

# An MSVC 2008 host allocates on msvcr90.dll's heap: the test programs link it in place
# of msvcrt.dll, through the compiler's specs with the one library swapped.
set(QUORVANE_WIN32_HOST_LINK_OPTIONS)
if(QUORVANE_WIN32_FLAVOUR STREQUAL "msvc")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpspecs OUTPUT_VARIABLE specs RESULT_VARIABLE status)
    string(REGEX REPLACE "-lmsvcrt( |$)" "-lmsvcr90\\1" msvcr90_specs "${specs}")
    if(NOT status EQUAL 0 OR msvcr90_specs STREQUAL specs)
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} -dumpspecs: no -lmsvcrt to replace")
    endif()
    file(WRITE ${flavour_dir}/msvcr90.specs "${msvcr90_specs}")
    set(QUORVANE_WIN32_HOST_LINK_OPTIONS -specs=${flavour_dir}/msvcr90.specs)
endif()

# The checks of the tables; the test programs are those win32_tests.cmake has set up,
# listed on quorvane_win32_runtime once all are known.
set(check ${CMAKE_COMMAND} -E env OBJDUMP=${QUORVANE_MINGW_OBJDUMP} ${flavour_scripts}/static_checks.sh)
add_test(NAME Win32Flavour.LibraryImportsNoQtCore COMMAND ${check} library ${library_under_test})
add_test(NAME Win32Flavour.StandInExportsAsThatQtDoes
    COMMAND ${check} facade ${QUORVANE_WIN32_FLAVOUR} ${flavour_dir})
add_test(NAME Win32Flavour.TestProgramsLinkQtCore4gAndTheHostsRuntime
    COMMAND ${check} programs ${QUORVANE_WIN32_FLAVOUR} "$<TARGET_PROPERTY:quorvane_win32_runtime,QUORVANE_HOST_PROGRAMS>")

# The Qt the test programs run on, beside them (QtRuntime.IsTheQtCoreBuiltAgainst):
# QtCore4g.dll here, QtCore4.dll being the stand-in.
set(QUORVANE_TEST_QTCORE_DLL QtCore4g.dll)
