#include "command_line.h"
#include "console.h"

namespace tools {

// The terminal's text, whatever the locale says.
QStringList programArguments(int argc, char **argv)
{
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out << QString::fromUtf8(argv[i]);
    return out;
}

// A terminal takes the bytes as they are.
void useUtf8Console()
{
}

} // namespace tools
