// The two programs under test and the lines of the host's output the tests wait on.
#pragma once

#include "child_process.h"

#include <string>
#include <vector>

namespace harness {

inline const std::string kHost = QUORVANE_HOST_PROGRAM;
inline const std::string kMaster = QUORVANE_MASTER_PROGRAM;

// Reads the host's lines up to "listening on PATH": the path, or nothing when its
// output ends (or stalls) first. The lines before it go to `before`, when given.
std::string listeningPath(ChildProcess &host, std::vector<std::string> *before = nullptr);

// The host's next line, without the time of day in front; when there is none, a text
// saying so, which no expected line equals.
std::string unstamped(ChildProcess &host);

// The first line of a program's output; empty when it printed nothing.
inline std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

} // namespace harness
