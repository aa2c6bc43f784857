# quorvane-check, the program an integrator runs beside the host's QtCore4.dll. Against
# Qt 4 it links no Qt: it binds the QtCore4.dll beside it at run time, as the library
# binds the host's (qt4/). Included at the top of host/CMakeLists.txt.

# Its Windows form is MinGW's: GCC's thiscall attribute and the Itanium constructor name.
if(WIN32 AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(STATUS "quorvane-check: built with MinGW only, not with ${CMAKE_CXX_COMPILER_ID}")
    return()
endif()

add_executable(quorvane-check ${CMAKE_CURRENT_LIST_DIR}/quorvane_check.cpp)
target_include_directories(quorvane-check PRIVATE ${PROJECT_SOURCE_DIR})
quorvane_tool_target(quorvane-check)

if(QUORVANE_QT_MAJOR EQUAL 4)
    target_link_libraries(quorvane-check PRIVATE quorvane_qt4)
    target_include_directories(quorvane-check SYSTEM PRIVATE
        $<TARGET_PROPERTY:${QUORVANE_QTCORE},INTERFACE_INCLUDE_DIRECTORIES>)
endif()
if(WIN32)
    target_compile_definitions(quorvane-check PRIVATE NOMINMAX)
    # Everything but the system's DLLs is linked in; a release program carries no
    # symbols, as the DLL.
    target_link_options(quorvane-check PRIVATE -static $<$<CONFIG:Release>:-s>)
else()
    # On Linux the host's Qt is linked, so that it is in the process to be bound, even
    # where nothing here calls it.
    target_link_libraries(quorvane-check PRIVATE ${QUORVANE_QTCORE} ${CMAKE_DL_LIBS})
    target_link_options(quorvane-check PRIVATE -Wl,--no-as-needed)
endif()
