/*
 * Supplies the POSIX wording from one table built on the first call; its strings fill HelpWords by
 * position, so they must keep the struct's field order.
 */
#include "tools/words/help_words.h"

namespace tools {

const HelpWords &helpWords()
{
    static const HelpWords words = {
        "DEVICE",
        "Serial device to serve, e.g. /dev/ttyUSB0 (a bare name is looked for in /dev).",
        "Serial device (or the host's pseudo-terminal); a bare name is looked for in /dev.",
        "Create a pseudo-terminal and print the path a master should open.",
        "SIGINT, SIGTERM, SIGHUP or SIGPIPE",
        "tools/README.md",
    };
    return words;
}

} // namespace tools
