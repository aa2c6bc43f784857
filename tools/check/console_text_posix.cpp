/*
 * Hands arguments and output on unconverted; writeText goes by length, so embedded zeros are
 * written.
 */
#include "console_text.h"

namespace check {

std::vector<std::string> arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void writeText(std::FILE *stream, const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

} // namespace check
