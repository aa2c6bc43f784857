/*
 * Starts a program with fork and execv, gathers its stdout and stderr from pipes into two buffers,
 * and collects it by pid. Line reads and finish() both go through pump(), which fills both buffers
 * whichever stream is awaited, so a child with much to say on one pipe is not stuck while the test
 * waits on the other. A descriptor of -1 means closed, and a negative status_ means not yet
 * reaped.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace harness {

ChildProcess::ChildProcess(const std::vector<std::string> &argv, bool pipeStdin)
{
    int out[2], err[2], in[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of the started program; the copies dup2 makes lack the
    // flag, so they survive execv. A stray write end held elsewhere would delay end of file.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0
        || (pipeStdin && ::pipe2(in, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe2 failed");
    // Built before the fork, so that the child makes only system calls until execv.
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    // A program that cannot be executed shows up as exit status 127.
    if (pid_ == 0) {
        const int input = pipeStdin ? in[0] : ::open("/dev/null", O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    if (pipeStdin) {
        ::close(in[0]);
        inFd_ = in[1];
    }
}

ChildProcess::~ChildProcess()
{
    reap(true);
    for (int fd : {outFd_, errFd_, inFd_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// One poll over the open pipes; false when the deadline passed or both are closed.
bool ChildProcess::pump(std::chrono::steady_clock::time_point deadline)
{
    pollfd fds[2];
    int n = 0;
    for (int fd : {outFd_, errFd_}) {
        if (fd >= 0)
            fds[n++] = {fd, POLLIN, 0};
    }
    if (n == 0)
        return false;
    // The cast rounds down: with 0.9 ms left the count is 0, which is a timeout.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        timedOut_ = true;
        return false;
    }
    const int ready = ::poll(fds, nfds_t(n), int(left.count()));
    if (ready < 0 && errno == EINTR)
        return true;
    if (ready <= 0) {
        timedOut_ = ready == 0;
        return false;
    }
    for (int i = 0; i < n; ++i) {
        // A hang-up is read too: the read that returns 0 is what closes the descriptor.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char chunk[4096];
        const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
        // A reference to the member, so that the -1 set below is seen by the loops in nextLine()
        // and finish().
        int &fd = fds[i].fd == outFd_ ? outFd_ : errFd_;
        std::string &text = fds[i].fd == outFd_ ? out_ : err_;
        if (got > 0) {
            text.append(chunk, size_t(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }
    return true;
}

std::optional<std::string> ChildProcess::nextLine(std::string &text, const int &fd, std::chrono::milliseconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    timedOut_ = false;
    for (;;) {
        // The buffer is searched before any wait: "ab\ncd" yields "ab" at once and keeps "cd". An
        // unterminated last line is not returned and stays in the buffer.
        const auto end = text.find('\n');
        if (end != std::string::npos) {
            std::string line = text.substr(0, end);
            text.erase(0, end + 1);
            return line;
        }
        if (fd < 0 || !pump(deadline))
            return std::nullopt;
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds within)
{
    return nextLine(out_, outFd_, within);
}

std::optional<std::string> ChildProcess::readStderrLine(std::chrono::milliseconds within)
{
    return nextLine(err_, errFd_, within);
}

void ChildProcess::closeStdout()
{
    if (outFd_ >= 0)
        ::close(outFd_);
    outFd_ = -1;
}

void ChildProcess::writeStdin(const std::string &text)
{
    if (inFd_ < 0 || ::write(inFd_, text.data(), text.size()) != ssize_t(text.size()))
        throw std::runtime_error("cannot write the child's stdin");
}

void ChildProcess::signal(int signo)
{
    // Once reaped, the pid may belong to another process.
    if (status_ < 0)
        ::kill(pid_, signo);
}

int ChildProcess::finish(std::chrono::milliseconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    timedOut_ = false;
    // A child that reads its stdin to the end would otherwise keep waiting.
    if (inFd_ >= 0) {
        ::close(inFd_);
        inFd_ = -1;
    }
    while (outFd_ >= 0 || errFd_ >= 0) {
        if (!pump(deadline))
            break;
    }
    reap(timedOut_);
    // After a timeout status_ may hold 137 from the kill, but the caller gets -1.
    return timedOut_ ? -1 : status_;
}

// Both pipes are at their end (or the deadline passed and `kill` is set): collect the pid.
void ChildProcess::reap(bool kill)
{
    if (pid_ <= 0 || status_ >= 0)
        return;
    if (kill)
        ::kill(pid_, SIGKILL);
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    // Exit code 3 gives 3; SIGKILL, signal 9, gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

Outcome run(const std::vector<std::string> &argv, std::chrono::milliseconds within)
{
    ChildProcess child(argv);
    Outcome r;
    r.status = child.finish(within);
    r.out = child.pendingStdout();
    r.err = child.stderrText();
    return r;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::string::size_type start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a".
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

} // namespace harness
