// What a quorvane-master run is to do, read from its command line before the port is
// opened: the requests, and whether they are sent once, cycled (--poll) or repeated
// (--repeat).
#pragma once

#include "commands.h"

#include "tools/words/command_line.h"
#include "tools/line/line.h"

#include <vector>

namespace master {

const char *const kProgram = "quorvane-master";

struct Plan {
    QString port;
    tools::LineSettings line;
    int timeoutMs = 1000;
    bool verbose = false;
    std::vector<Request> requests;
    bool poll = false;      // cycle through `requests` ...
    double pollSeconds = 0; // ... this far apart
    int cycles = 0;         // ... this many times, 0 for no end
    bool load = false;      // --repeat: `repeat` times, then a summary
    int repeat = 1;
    QString csv;            // --csv: the file a row per answer goes to, or empty
};

tools::CommandLine commandLine();

// A Fault (status 2) for options that do not go together or values out of range.
Plan plan(const tools::CommandLine &options);

} // namespace master
