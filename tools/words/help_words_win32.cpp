/*
 * Supplies the Windows wording from one shared table, filled by position; the null fourth entry
 * says there is no pseudo-terminal here.
 */
#include "tools/words/help_words.h"

namespace tools {

const HelpWords &helpWords()
{
    static const HelpWords words = {
        "COMn",
        "COM port to serve, e.g. COM3, or \\\\.\\COM10 (either form for any number).",
        "COM port, e.g. COM3, or \\\\.\\COM10 (either form for any number).",
        nullptr,
        "Ctrl-C, Ctrl-Break or closing the console window",
        "MANUAL.txt beside the program",
    };
    return words;
}

} // namespace tools
