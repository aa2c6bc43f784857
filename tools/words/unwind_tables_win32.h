// Makes the program's own throws catchable on 32-bit MinGW (unwind_tables_win32.cpp
// says why); called first thing.
#pragma once

namespace tools {

void registerUnwindTables();

} // namespace tools
