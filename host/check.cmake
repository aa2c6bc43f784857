# quorvane-check, the program an integrator runs beside the host's QtCore4.dll. It
# needs only Qt Core, so it builds wherever the library does. Included at the top of
# host/CMakeLists.txt; run as a script (cmake -P) it lists QtCore4.dll's functions for
# the late-bound import library (below).

if(CMAKE_SCRIPT_MODE_FILE)
    # cmake -DNM=... -DIMPLIB=.../libQtCore4.a -DDEF=.../QtCore4.def -P host/check.cmake
    execute_process(COMMAND ${NM} ${IMPLIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} ${IMPLIB} failed")
    endif()
    # Functions only, since data cannot be bound late: in a MinGW import library a
    # function has a jump stub (a text symbol, with the i386 underscore) beside its
    # import slot, data only the slot.
    string(REGEX MATCHALL " T __Z[^\n]*" stubs "${symbols}")
    set(def "LIBRARY QtCore4.dll\nEXPORTS\n")
    foreach(stub IN LISTS stubs)
        string(SUBSTRING "${stub}" 4 -1 name)
        string(APPEND def "    ${name}\n")
    endforeach()
    file(WRITE ${DEF} "${def}")
    return()
endif()

# Its Windows form is MinGW's: GCC's thiscall attribute, the Itanium constructor name
# and a binutils delay-load library.
if(WIN32 AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(STATUS "quorvane-check: built with MinGW only, not with ${CMAKE_CXX_COMPILER_ID}")
    return()
endif()

add_executable(quorvane-check ${CMAKE_CURRENT_LIST_DIR}/quorvane_check.cpp)
target_include_directories(quorvane-check PRIVATE ${PROJECT_SOURCE_DIR})
quorvane_tool_target(quorvane-check)

if(WIN32)
    # QtCore4.dll is bound at its first use (a delay-load import library made from the
    # functions of Qt's import library), so the program starts beside any QtCore4.dll
    # and can say what does not fit. Everything else is linked in.
    find_file(QUORVANE_QTCORE4_IMPLIB libQtCore4.a PATHS ${QT_LIBRARY_DIR} NO_DEFAULT_PATH)
    if(NOT QUORVANE_QTCORE4_IMPLIB)
        message(FATAL_ERROR "quorvane-check: libQtCore4.a not found in ${QT_LIBRARY_DIR}")
    endif()
    if(NOT CMAKE_DLLTOOL)
        string(REGEX REPLACE "g\\+\\+(-[a-z0-9]+)?$" "dlltool" guessed "${CMAKE_CXX_COMPILER}")
        find_program(CMAKE_DLLTOOL NAMES ${guessed} i686-w64-mingw32-dlltool dlltool REQUIRED)
    endif()
    # dlltool names the library's delay-load descriptor after the output file as given;
    # the program reads that descriptor to check its own Qt imports.
    set(def ${CMAKE_CURRENT_BINARY_DIR}/QtCore4-functions.def)
    set(delaylib ${CMAKE_CURRENT_BINARY_DIR}/QtCore4-delayed.a)
    add_custom_command(OUTPUT ${delaylib}
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DIMPLIB=${QUORVANE_QTCORE4_IMPLIB} -DDEF=${def}
                -P ${CMAKE_CURRENT_LIST_DIR}/check.cmake
        COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname QtCore4.dll --output-delaylib QtCore4-delayed.a
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DEPENDS ${QUORVANE_QTCORE4_IMPLIB} ${CMAKE_CURRENT_LIST_FILE}
        COMMENT "Delay-load import library for QtCore4.dll")
    add_custom_target(quorvane_qtcore4_delayed DEPENDS ${delaylib})
    add_dependencies(quorvane-check quorvane_qtcore4_delayed)
    target_include_directories(quorvane-check SYSTEM PRIVATE
        $<TARGET_PROPERTY:${QUORVANE_QTCORE},INTERFACE_INCLUDE_DIRECTORIES>)
    # Without QT_DLL: Qt's functions are then called through the import library's stubs,
    # which bind them at the first call (a dllimport call would read the slot directly,
    # and binutils' delay-load slots are not set up for that).
    target_compile_definitions(quorvane-check PRIVATE NOMINMAX $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>
        QUORVANE_QTCORE_DELAY_DESCRIPTOR="__DELAY_IMPORT_DESCRIPTOR_QtCore4_delayed_a")
    target_link_libraries(quorvane-check PRIVATE ${delaylib})
    # A release program carries no symbols, as the DLL.
    target_link_options(quorvane-check PRIVATE -static $<$<CONFIG:Release>:-s>)
else()
    target_link_libraries(quorvane-check PRIVATE ${QUORVANE_QTCORE} ${CMAKE_DL_LIBS})
endif()
