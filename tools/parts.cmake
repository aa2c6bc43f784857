# The parts quorvane-host and quorvane-master share, one folder each:
#   words/      messages, help words, the command line, the system's own messages, and
#               the console they are written to (its encoding, the program's arguments)
#   console/    stop signals, control input, the event-loop slot
#   line/       the serial line, the pseudo-terminal, the port claim, the write queue,
#               the machine's list of ports
#   registers/  the register areas and their presets
#   library/    the driver library, loaded by path
# The first files are plain Qt Core (Qt 4 has it too); then the platform's own, by
# suffix.
add_library(quorvane_tool_parts STATIC
    words/command_line.cpp
    words/help_words.h
    words/messages.cpp
    console/control_input.cpp
    console/control_input.h
    console/slot.h
    console/stop_signals.h
    line/line.cpp
    line/port_list.cpp
    line/port_list.h
    line/write_queue.h
    registers/presets.cpp
    library/driver_library.cpp
)
if(WIN32)
    target_sources(quorvane_tool_parts PRIVATE
        words/help_words_win32.cpp
        words/system_message_win32.cpp
        words/console_win32.cpp
        console/control_input_win32.cpp
        console/stop_signals_win32.cpp
        words/unwind_tables_win32.cpp
        line/port_claim_win32.cpp
        line/port_thread_win32.cpp
        line/port_thread_win32.h
        line/port_turn_win32.cpp
        line/port_list_win32.cpp
        line/serial_line_win32.cpp
        line/serial_port_win32.cpp
        line/serial_port_win32.h
        library/driver_library_win32.cpp)
    target_link_libraries(quorvane_tool_parts PUBLIC quorvane_loader ${QUORVANE_QTCORE})
    # CancelIoEx: Windows Vista and later. The default library is the build's, found
    # from the program's folder.
    target_compile_definitions(quorvane_tool_parts PUBLIC NOMINMAX _WIN32_WINNT=0x0600 UNICODE _UNICODE
        PRIVATE QUORVANE_LIBRARY_PATH="../Quorvane.dll")
else()
    find_package(Qt5 REQUIRED COMPONENTS Core SerialPort)
    target_sources(quorvane_tool_parts PRIVATE
        words/help_words_posix.cpp
        words/console_posix.cpp
        console/control_input_posix.cpp
        console/stop_signals_posix.cpp
        line/port_list_posix.cpp
        line/pty_line_posix.cpp
        line/serial_line_qt.cpp
        library/driver_library_posix.cpp)
    target_link_libraries(quorvane_tool_parts PUBLIC quorvane_loader Qt5::Core Qt5::SerialPort)
    target_compile_definitions(quorvane_tool_parts PRIVATE QUORVANE_LIBRARY_PATH="$<TARGET_FILE:Quorvane>")
endif()
# Signals are connected by name, which needs moc, as Qt 4 does.
set_target_properties(quorvane_tool_parts PROPERTIES AUTOMOC ON)
target_include_directories(quorvane_tool_parts PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(quorvane_tool_parts PRIVATE QUORVANE_VERSION="${PROJECT_VERSION}")
quorvane_tool_target(quorvane_tool_parts)
