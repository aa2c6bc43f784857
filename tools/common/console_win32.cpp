#include "command_line.h"
#include "console.h"
#include "unwind_tables_win32.h"

#include <QCoreApplication>

#include <windows.h>

namespace tools {

QStringList programArguments(int, char **)
{
    // Before the first argument can be refused with a throw.
    registerUnwindTables();
    // Qt takes them from the wide command line, which keeps every character.
    return QCoreApplication::arguments().mid(1);
}

void useUtf8Console()
{
    static const bool done = SetConsoleOutputCP(CP_UTF8) || true;
    (void)done;
}

} // namespace tools
