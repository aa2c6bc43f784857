// The console as each platform has it (console_posix.cpp, console_win32.cpp): the
// program's arguments as text (programArguments(), command_line.h), output in UTF-8,
// and whether Qt's event loop can run here at all.
#pragma once

namespace tools {

// Tells the console, where it must be told, that the output is UTF-8 ("25.3 °C").
void useUtf8Console();

// Throws a Fault naming the cause and the cure when Qt's event loop cannot run in this
// session, which would otherwise leave the program up but deaf to its line and to
// Ctrl-C. Call it once the QCoreApplication exists, before the first timer or line.
void requireEventLoop();

} // namespace tools
