#include "tools/words/command_line.h"
#include "tools/words/console.h"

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

// Qt's Unix event loop waits in poll() on descriptors (glib's loop the same way) and
// opens no window system: wherever the program starts, the loop runs.
void requireEventLoop()
{
}

} // namespace tools
