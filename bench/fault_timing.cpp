// quorvane_fault_timing: how closely quorvane-host --fault keeps the time it is asked
// for, over a pseudo-terminal. For each timed fault (late: the reply after a wait;
// pace: its bytes at a baud rate's byte time) the host answers "RTV1" beside the floor,
// a bare responder that does the same with clock_nanosleep to absolute times. A master
// here writes the request and reads the whole reply; what the reply took beyond the
// time asked is the figure, less the round trip of the same responder with no wait.
//
//   quorvane_fault_timing [--requests N]   (default 60 per fault and responder, after 5)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kRequest = "RTV1\r\n";
const std::string kReply = "+25.3 C$\r\n";  // word 2 = 253
const int kWarmUp = 5;
const double kTargetMs = 1.0;

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "quorvane_fault_timing: %s\n", what.c_str());
    std::exit(1);
}

void raw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        die("tcgetattr");
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

// A timed fault: the wait before the reply, the microseconds between its bytes.
struct Timing {
    std::string fault;  // as --fault takes it; empty for none
    long waitUs = 0;
    long byteUs = 0;
    double askedMs() const { return (waitUs + byteUs * long(kReply.size() - 1)) / 1000.0; }
};

void sleepUntil(timespec at)
{
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

timespec plus(timespec t, long us)
{
    t.tv_nsec += us * 1000;
    t.tv_sec += t.tv_nsec / 1000000000;
    t.tv_nsec %= 1000000000;
    return t;
}

// The floor, in a child: a request ends at CR LF; the reply goes after the wait, each
// byte at its own absolute time.
[[noreturn]] void bareResponder(const Timing &timing, int report)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        _exit(2);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    raw(terminal);
    const std::string line = "listening on " + std::string(::ptsname(master)) + "\n";
    if (::write(report, line.data(), line.size()) < 0)
        _exit(2);
    std::string held;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            _exit(0);
        held.append(buffer, size_t(n));
        if (held.size() < 2 || held.compare(held.size() - 2, 2, "\r\n") != 0)
            continue;
        held.clear();
        timespec at;
        ::clock_gettime(CLOCK_MONOTONIC, &at);
        at = plus(at, timing.waitUs);
        for (size_t i = 0; i < kReply.size();) {
            sleepUntil(at);
            const size_t k = timing.byteUs ? 1 : kReply.size();
            if (::write(master, kReply.data() + i, k) != ssize_t(k))
                _exit(3);
            i += k;
            at = plus(at, timing.byteUs);
        }
    }
}

struct Responder {
    std::string name;
    bool floor = false;  // the bare responder, not quorvane-host
    Timing timing;
    pid_t pid = -1;
    int out = -1;
    int fd = -1;
    std::vector<double> excessMs;  // the reply's time less the time asked
};

// Starts the host (or, with no arguments, the floor) and opens the terminal it names.
void start(Responder &r, const std::vector<std::string> &args)
{
    int ends[2];
    if (::pipe(ends) != 0)
        die("pipe");
    r.pid = ::fork();
    if (r.pid == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        if (args.empty())
            bareResponder(r.timing, ends[1]);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(ends[1]);
    r.out = ends[0];
    std::string text;
    char c;
    while (text.find("listening on ") == std::string::npos || text.back() != '\n') {
        if (::read(r.out, &c, 1) != 1)
            die(r.name + ": ended before it listened");
        text += c;
    }
    const std::string path = text.substr(text.find("listening on ") + 13, std::string::npos);
    r.fd = ::open(path.substr(0, path.size() - 1).c_str(), O_RDWR | O_NOCTTY);
    if (r.fd < 0)
        die(r.name + ": cannot open its terminal");
    raw(r.fd);
}

// One request; the milliseconds until the reply's last byte.
double ask(Responder &r)
{
    const auto begin = std::chrono::steady_clock::now();
    if (::write(r.fd, kRequest.data(), kRequest.size()) != ssize_t(kRequest.size()))
        die(r.name + ": write");
    std::string got;
    char buffer[64];
    while (got.size() < kReply.size()) {
        pollfd p{r.fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            die(r.name + ": no whole reply within 10 s");
        const ssize_t n = ::read(r.fd, buffer, sizeof buffer);
        if (n <= 0)
            die(r.name + ": read");
        got.append(buffer, size_t(n));
    }
    if (got != kReply)
        die(r.name + ": the reply is not \"+25.3 C$\\r\\n\"");
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

void stop(Responder &r)
{
    ::close(r.fd);
    ::kill(r.pid, SIGTERM);
    ::waitpid(r.pid, nullptr, 0);
    ::close(r.out);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double p90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(std::ceil(0.9 * double(v.size()))) - 1)];
}

} // namespace

int main(int argc, char **argv)
{
    int requests = 60;
    if (argc == 3 && std::strcmp(argv[1], "--requests") == 0 && std::atoi(argv[2]) > 0)
        requests = std::atoi(argv[2]);
    else if (argc != 1)
        die(std::string("usage: ") + argv[0] + " [--requests N]");
    ::signal(SIGPIPE, SIG_IGN);
    // 10 bits a byte on the line: 1041.7 us at 9600 baud, 86.8 us at 115200, rounded
    // as the host rounds them.
    const std::vector<Timing> timings = {
        {"", 0, 0},
        {"late=20ms", 20000, 0},
        {"late=200ms", 200000, 0},
        {"pace=9600", 0, 1042},
        {"pace=115200", 0, 87},
        {"late=20ms --fault pace=9600", 20000, 1042},
    };
    std::vector<Responder> all;
    for (const Timing &t : timings) {
        for (int floor = 1; floor >= 0; --floor) {
            Responder r;
            r.timing = t;
            r.floor = floor == 1;
            r.name = (t.fault.empty() ? std::string("no fault") : t.fault) + (floor ? ", floor" : ", quorvane-host");
            all.push_back(r);
        }
    }
    // The floors fork without exec: all of them first.
    for (Responder &r : all) {
        if (r.floor)
            start(r, {});
    }
    for (Responder &r : all) {
        if (r.floor)
            continue;
        std::vector<std::string> args = {QUORVANE_HOST_PATH, "--pty", "--quiet", "--library", QUORVANE_LIBRARY_PATH,
                                         "--word", "2=253"};
        if (!r.timing.fault.empty()) {
            args.push_back("--fault");
            const std::string f = r.timing.fault;
            const size_t more = f.find(" --fault ");
            args.push_back(f.substr(0, more));
            if (more != std::string::npos)
                args.insert(args.end(), {"--fault", f.substr(more + 9)});
        }
        start(r, args);
    }
    for (int i = -kWarmUp; i < requests; ++i) {
        for (size_t k = 0; k < all.size(); ++k) {
            Responder &r = all[(size_t(i + kWarmUp) + k) % all.size()];
            const double ms = ask(r);
            if (i >= 0)
                r.excessMs.push_back(ms - r.timing.askedMs());
        }
    }
    for (Responder &r : all)
        stop(r);

    std::printf("\nFaults' timing over a pseudo-terminal: \"RTV1\" CR LF, the whole 10-byte reply read; %d requests\n"
                "to each in turn after %d unmeasured. Asked: the wait, plus 9 byte times for a pace (the first\n"
                "byte leaves at once). Beyond: the reply's time less that, less the same responder's median\n"
                "round trip with no fault; milliseconds.\n\n",
                requests, kWarmUp);
    std::printf("%-44s  %8s  %14s  %11s\n", "Fault, responder", "asked", "beyond median", "beyond p90");
    std::printf("%-44s  %8s  %14s  %11s\n", std::string(44, '-').c_str(), "--------", "--------------", "-----------");
    bool met = true;
    for (const Responder &r : all) {
        const Responder &plain = all[r.floor ? 0 : 1];
        const double base = median(plain.excessMs);
        const double beyond = median(r.excessMs) - base, beyond90 = p90(r.excessMs) - base;
        std::printf("%-44s  %8.3f  %+14.3f  %+11.3f\n", r.name.c_str(), r.timing.askedMs(), beyond, beyond90);
        if (!r.timing.fault.empty() && !r.floor)
            met = met && std::fabs(beyond) <= kTargetMs;
    }
    std::printf("\nTarget\n  %-7s  every timed fault of quorvane-host within %.0f ms of the time asked (median)\n",
                met ? "met" : "NOT MET", kTargetMs);
    return 0;
}
