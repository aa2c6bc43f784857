// A program started for a test, with its stdout and stderr on pipes. Every wait is on
// those pipes or on the process, with a deadline as a safety net; the process is
// stopped only through its own pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace harness {

using namespace std::chrono_literals;

class ChildProcess {
public:
    // argv[0] is the program's path. With `pipeStdin` the test writes its stdin,
    // otherwise it reads /dev/null.
    explicit ChildProcess(const std::vector<std::string> &argv, bool pipeStdin = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return pid_; }

    // The next line on stdout, without its newline; nothing at end of output or when
    // the deadline passes first (timedOut() tells which).
    std::optional<std::string> readLine(std::chrono::milliseconds within = 10s);
    // The same for stderr.
    std::optional<std::string> readStderrLine(std::chrono::milliseconds within = 10s);
    bool timedOut() const { return timedOut_; }

    // Closes the test's end of the child's stdout: its next write meets a closed pipe.
    void closeStdout();

    void writeStdin(const std::string &text);
    void signal(int signo);

    // Reads both pipes to their end and reaps the process: its exit status, 128 + the
    // signal that ended it, or -1 when the deadline passed (the process is then killed).
    int finish(std::chrono::milliseconds within = 10s);

    // What has been read so far and not returned by readLine.
    const std::string &pendingStdout() const { return out_; }
    const std::string &stderrText() const { return err_; }

private:
    bool pump(std::chrono::steady_clock::time_point deadline);
    std::optional<std::string> nextLine(std::string &text, const int &fd, std::chrono::milliseconds within);
    void reap(bool kill);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int inFd_ = -1;
    std::string out_;
    std::string err_;
    bool timedOut_ = false;
    int status_ = -1;
};

// Runs a program to its end: exit status and what it printed.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};
Outcome run(const std::vector<std::string> &argv, std::chrono::milliseconds within = 10s);

// Splits output into lines, without the newlines.
std::vector<std::string> lines(const std::string &text);

} // namespace harness
