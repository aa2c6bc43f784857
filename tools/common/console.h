// The console as each platform has it (console_posix.cpp, console_win32.cpp): the
// program's arguments as text (programArguments(), command_line.h) and output in UTF-8.
#pragma once

namespace tools {

// Tells the console, where it must be told, that the output is UTF-8 ("25.3 °C").
void useUtf8Console();

} // namespace tools
