// The words of the tools' --help that differ by platform: how a port is named, whether
// the host can make a pseudo-terminal, and what stops a program
// (help_words_posix.cpp, help_words_win32.cpp).
#pragma once

namespace tools {

struct HelpWords {
    const char *portValue;   // the value of --port: "DEVICE", "COMn"
    const char *hostPort;    // quorvane-host's --port
    const char *masterPort;  // quorvane-master's --port
    const char *hostPty;     // quorvane-host's --pty; nullptr where there is none
    const char *stoppedBy;   // the ways to stop a program, after "stopped by"
    const char *manual;      // the tools' manual as this platform's users have it
};

const HelpWords &helpWords();

} // namespace tools
