# The library built against Qt 4 in a process without a Qt Core it can bind: it answers
# as a driver that cannot reply, and quorvane-check says why in one line. The test
# program links no Qt and loads the library through the host-side loader. Included by tests/CMakeLists.txt
# after check_tests.cmake.

add_executable(driver_without_qt_test driver_without_qt_test.cpp)
target_include_directories(driver_without_qt_test PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(driver_without_qt_test SYSTEM PRIVATE
    $<TARGET_PROPERTY:${QUORVANE_QTCORE},INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(driver_without_qt_test PRIVATE quorvane_loader GTest::gtest_main)
quorvane_tool_target(driver_without_qt_test)

if(NOT WIN32)
    # No Qt 4 in the process at all.
    target_compile_definitions(driver_without_qt_test PRIVATE QUORVANE_LIBRARY_PATH="${library_under_test}")
    gtest_discover_tests(driver_without_qt_test DISCOVERY_TIMEOUT 60)
    return()
endif()

target_link_options(driver_without_qt_test PRIVATE -static)

# QtCore4.dll stand-ins that cannot be bound: one lacking a name, one built in a
# namespace (its names from a .def file each).
foreach(kind lacking namespaced)
    add_library(fake_qtcore_${kind} SHARED fake_qtcore.cpp fake_qtcore_${kind}.def)
    set_target_properties(fake_qtcore_${kind} PROPERTIES PREFIX "" OUTPUT_NAME QtCore4
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_qtcore_${kind})
    target_link_options(fake_qtcore_${kind} PRIVATE -static)
endforeach()

# One folder a case: the test program, quorvane-check, the library as Quorvane.dll and
# what the case has of a Qt (as QtCore4.dll, or a debug build's QtCored4.dll).
function(without_qt_case name qt qt_name reason)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/without_qt_${name})
    set(copy_qt)
    if(qt)
        set(copy_qt COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${qt}> ${folder}/${qt_name})
    endif()
    add_custom_target(without_qt_${name} ALL
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:driver_without_qt_test> ${check_program} ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${library_under_test} ${folder}/Quorvane.dll
        ${copy_qt}
        COMMENT "folder without a bindable Qt: ${name}")
    add_dependencies(without_qt_${name} driver_without_qt_test quorvane_wine_prefix)
    if(qt)
        add_dependencies(without_qt_${name} ${qt})
    endif()
    if(NOT QUORVANE_TEST_CHECK_PROGRAM)
        add_dependencies(without_qt_${name} quorvane-check)
    endif()
    if(NOT QUORVANE_TEST_LIBRARY)
        add_dependencies(without_qt_${name} Quorvane)
    endif()
    add_test(NAME WithoutQt.${name} COMMAND ${wine} ${folder}/driver_without_qt_test.exe)
    add_test(NAME QuorvaneCheck.SaysWhyThereIsNoQt.${name}
        COMMAND ${CMAKE_COMMAND} -DSTATUS=1 "-DEXPECT=^ok +library [^\n]*\nFAIL +qt +${reason}\n$" -P ${expect}
                ${wine} ${folder}/quorvane-check.exe)
endfunction()

without_qt_case(none "" ""
    "there is no QtCore4.dll in [^\n]*[\\]without_qt_none[\\]: run quorvane-check.exe in the host's folder, beside its QtCore4.dll [(]on a bench without the host, in the package's bench[\\] folder, as README.txt says[)]")
without_qt_case(lacking fake_qtcore_lacking QtCore4.dll
    "QtCore4.dll has neither compiler's names: no _ZN9QListData11shared_nullE [(]MinGW[)], no [?]qMalloc@@YAPAXI@Z [(]MSVC[)]")
without_qt_case(namespaced fake_qtcore_namespaced QtCore4.dll
    "QtCore4.dll is built in a namespace [(]it exports _ZN2ns10QByteArray1[12]shared_[a-z]+E[)]")
without_qt_case(debug fake_qtcore_lacking QtCored4.dll
    "QtCored4.dll has neither compiler's names: no _ZN9QListData11shared_nullE [(]MinGW[)], no [?]qMalloc@@YAPAXI@Z [(]MSVC[)]")
