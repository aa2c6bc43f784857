// The check's command line and output as UTF-8 text: on Windows the arguments come
// from the wide command line and a console is written in UTF-16, so that a folder
// such as C:\Prüfstand\ reads as it is (console_text_win32.cpp); elsewhere the bytes
// pass as they are (console_text_posix.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace check {

std::vector<std::string> arguments(int argc, char **argv);
void writeText(std::FILE *stream, const std::string &text);

} // namespace check
