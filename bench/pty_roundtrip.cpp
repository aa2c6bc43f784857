// quorvane_pty_roundtrip: a master's round trip over a pseudo-terminal. The stand-in
// host (quorvane-host --pty, with and without --quiet) answers "RTV1", beside the
// floor: the smallest responder that reads a request from the same kind of
// pseudo-terminal and writes a fixed reply. Requests go to the three in turn, one
// at a time, so that all of them see the same state of the machine.
//
// With --wine, the Windows host (quorvane-host.exe --quiet) and its floor, the plain
// Win32 responder (quorvane_com_floor.exe: a blocking one-byte ReadFile, then the rest),
// join them under Wine, each on a COM port that the prefix maps to a pseudo-terminal
// made here; beside them, for information, the same responder on an overlapped handle.
//
// With --page, two simulating hosts join them: one serving its page (--web), which a
// poller asks for its state four times a second as an open page does, and one without
// it, to set it against. With --soak SECONDS the two then answer requests in turn for
// that long, their memory read every minute.
//
//   quorvane_pty_roundtrip [--requests N]    (default 1000, after 100 unmeasured)
//       [--wine TOOLS PREFIX DEVICES COM]   TOOLS: quorvane-host.exe, Quorvane.dll, Qt and
//                                           quorvane_com_floor.exe; PREFIX maps COM,
//                                           COM+1 and COM+2 to DEVICES/comN
//       [--page [--soak SECONDS]]

#include "page_load.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kRequest[] = "RTV1\r\n";
const char kReply[] = "+25.3 C$\r\n";  // word 2 = 253, as the host is preset below
const int kRequestSize = sizeof kRequest - 1;
const int kReplySize = sizeof kReply - 1;
const int kWarmUp = 100;
const int kWaitMs = 5000;  // a reply later than this is a failure, not a figure

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "quorvane_pty_roundtrip: %s\n", what.c_str());
    std::exit(1);
}

void makeRaw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        fail("tcgetattr: " + std::string(std::strerror(errno)));
    ::cfmakeraw(&t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        fail("tcsetattr: " + std::string(std::strerror(errno)));
}

// One line from `fd`, read a byte at a time so nothing past it is consumed; empty at
// end of file.
std::string readLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

struct Responder {
    std::string name;
    std::size_t floor = 0;  // the responder it is set against
    bool wine = false;      // a Windows program on a COM port: fd is the line's far end
    bool bare = false;      // a floor, which the signal stops
    pid_t pid = -1;
    int out = -1;       // its standard output (the host's lines), drained once running
    std::string path;   // the terminal side to open
    std::string page;   // the page's address, when it serves one
    int fd = -1;        // ours, on that terminal
    std::thread drain;
    std::vector<double> micros;
};

// The floor: read until a request ends in CR LF, write the fixed reply, again.
[[noreturn]] void floorResponder(int report)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        _exit(2);
    const char *name = ::ptsname(master);
    // The terminal side stays open here, in raw mode, as the host keeps its own.
    const int terminal = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
    if (terminal < 0)
        _exit(2);
    makeRaw(terminal);
    const std::string line = std::string(name) + "\n";
    if (::write(report, line.data(), line.size()) != ssize_t(line.size()))
        _exit(2);
    ::close(report);
    char buffer[256];
    std::size_t held = 0;
    for (;;) {
        const ssize_t n = ::read(master, buffer + held, sizeof buffer - held);
        if (n <= 0)
            _exit(0);
        held += std::size_t(n);
        if (held >= 2 && buffer[held - 2] == '\r' && buffer[held - 1] == '\n') {
            if (::write(master, kReply, kReplySize) != kReplySize)
                _exit(3);
            held = 0;
        } else if (held == sizeof buffer) {
            held = 0;
        }
    }
}

// Starts `argv` with its standard output on a pipe; returns the pid.
pid_t spawn(const std::vector<std::string> &args, int *out)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        fail("pipe: " + std::string(std::strerror(errno)));
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        if (args.empty())
            floorResponder(STDOUT_FILENO);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(ends[1]);
    *out = ends[0];
    return pid;
}

void start(Responder &r, const std::vector<std::string> &args)
{
    r.pid = spawn(args, &r.out);
    // The host names its library, then the terminal; the floor only the terminal.
    const std::string prefix = "listening on ", page = "page on ";
    for (std::string line = readLine(r.out);; line = readLine(r.out)) {
        if (line.empty())
            fail(r.name + ": ended before naming its terminal");
        if (line.back() == '\r')  // a Windows program's line end
            line.pop_back();
        if (line.compare(0, page.size(), page) == 0)
            r.page = line.substr(page.size());
        if (args.empty()) {
            r.path = line;
            break;
        }
        if (line.compare(0, prefix.size(), prefix) == 0) {
            r.path = line.substr(prefix.size());
            break;
        }
    }
    // Whatever else it prints (a line per exchange without --quiet) is read and
    // dropped, as a terminal would take it.
    const int out = r.out;
    r.drain = std::thread([out] {
        char sink[4096];
        while (::read(out, sink, sizeof sink) > 0) {
        }
    });
    if (r.wine)
        return;  // the far end of its COM port is ours already
    r.fd = ::open(r.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (r.fd < 0)
        fail(r.name + ": cannot open " + r.path + ": " + std::strerror(errno));
    makeRaw(r.fd);
}

// One request and its whole reply; the round trip in microseconds.
double roundTrip(Responder &r)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    if (::write(r.fd, kRequest, kRequestSize) != kRequestSize)
        fail(r.name + ": write: " + std::strerror(errno));
    char got[64];
    int held = 0;
    while (held < kReplySize) {
        pollfd p{r.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kWaitMs);
        if (ready <= 0)
            fail(r.name + ": no whole reply within " + std::to_string(kWaitMs) + " ms");
        const ssize_t n = ::read(r.fd, got + held, sizeof got - std::size_t(held));
        if (n <= 0)
            fail(r.name + ": read: " + (n == 0 ? std::string("end of file") : std::strerror(errno)));
        held += int(n);
    }
    const Clock::time_point end = Clock::now();
    if (held != kReplySize || std::memcmp(got, kReply, kReplySize) != 0)
        fail(r.name + ": the reply is not \"+25.3 C$\\r\\n\"");
    return std::chrono::duration<double, std::micro>(end - begin).count();
}

// A COM port for a Windows program: a pseudo-terminal whose terminal side the prefix's
// link DEVICES/comN leads to (kept open here, in raw mode, as the host keeps its own);
// the controlling side is the master's end.
int comLine(const std::string &devices, int number, int *terminal)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        fail("posix_openpt: " + std::string(std::strerror(errno)));
    const std::string name = ::ptsname(master);
    *terminal = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*terminal < 0)
        fail("cannot open " + name + ": " + std::strerror(errno));
    makeRaw(*terminal);
    const std::string link = devices + "/com" + std::to_string(number);
    ::unlink(link.c_str());
    if (::symlink(name.c_str(), link.c_str()) != 0)
        fail("cannot link " + link + ": " + std::strerror(errno));
    return master;
}

void stop(Responder &r)
{
    // A Windows program is stopped before its line goes, which it would take for a
    // pulled cable; Wine turns SIGINT into the console's Ctrl-C.
    if (r.fd >= 0 && !r.wine)
        ::close(r.fd);
    int status = 0;
    if (r.pid > 0) {
        ::kill(r.pid, r.wine ? SIGINT : SIGTERM);
        ::waitpid(r.pid, &status, 0);
    }
    if (r.fd >= 0 && r.wine)
        ::close(r.fd);
    if (r.drain.joinable())
        r.drain.join();
    ::close(r.out);
    // The host stops on SIGTERM (Ctrl-C) with its summary and status 0; the floor by
    // the signal.
    if (!r.bare && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        fail(r.name + ": did not stop cleanly");
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const std::size_t rank = std::size_t(std::ceil(p * double(v.size())));
    return v[std::max<std::size_t>(rank, 1) - 1];
}

} // namespace

int main(int argc, char **argv)
{
    int requests = 1000;
    std::string wineTools, winePrefix, comDevices;
    int com = 0;
    bool page = false;
    int soakSeconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--requests") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            requests = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--page") == 0) {
            page = true;
        } else if (std::strcmp(argv[i], "--soak") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            soakSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--wine") == 0 && i + 4 < argc && std::atoi(argv[i + 4]) > 0) {
            wineTools = argv[++i];
            winePrefix = argv[++i];
            comDevices = argv[++i];
            com = std::atoi(argv[++i]);
        } else {
            fail(std::string("usage: ") + argv[0] +
                 " [--requests N] [--wine TOOLS PREFIX DEVICES COM] [--page [--soak SECONDS]]");
        }
    }
    if (soakSeconds && !page)
        fail("--soak goes with --page");
    ::signal(SIGPIPE, SIG_IGN);

    const std::string host = QUORVANE_HOST_PATH, library = QUORVANE_LIBRARY_PATH;
    std::vector<Responder> all(com ? 6 : 3);
    std::size_t withPage = 0, withoutPage = 0;  // with --page: the two simulating hosts
    char unitIni[] = "/tmp/quorvane-bench-unit-XXXXXX";
    // The floor is a fork without exec: it starts first, before this program has a
    // second thread.
    all[0].name = "floor: read, fixed reply";
    all[0].bare = true;
    all[1].name = "quorvane-host --pty --quiet";
    all[2].name = "quorvane-host --pty";
    start(all[0], {});
    start(all[1], {host, "--pty", "--library", library, "--word", "2=253", "--quiet"});
    start(all[2], {host, "--pty", "--library", library, "--word", "2=253"});
    std::vector<int> terminals;
    if (com) {
        ::setenv("WINEPREFIX", winePrefix.c_str(), 1);
        ::setenv("WINEDEBUG", "-all", 1);
        // Responder, its COM port, its command line.
        const std::string floor = wineTools + "/quorvane_com_floor.exe";
        const std::string comHost = "COM" + std::to_string(com), comFloor = "COM" + std::to_string(com + 1),
                          comOverlapped = "COM" + std::to_string(com + 2);
        all[3].name = "Wine floor, plain: " + comFloor;
        all[4].name = "quorvane-host.exe --quiet: " + comHost;
        all[5].name = "(Wine, overlapped: " + comOverlapped + ")";
        const std::vector<std::vector<std::string>> commands = {
            {"wine", floor, comFloor},
            {"wine", wineTools + "/quorvane-host.exe", "--port", comHost, "--word", "2=253", "--quiet"},
            {"wine", floor, "--overlapped", comOverlapped},
        };
        const int numbers[] = {com + 1, com, com + 2};
        for (std::size_t k = 3; k < 6; ++k) {
            all[k].wine = true;
            all[k].floor = 3;
            all[k].bare = k != 4;
            terminals.push_back(0);
            all[k].fd = comLine(comDevices, numbers[k - 3], &terminals.back());
            start(all[k], commands[k - 3]);
        }
    }

    std::unique_ptr<bench::PagePoller> poller;
    long rssBefore = 0;
    if (page) {
        // The unit stopped at the temperature the reply expects, without noise.
        const int fd = ::mkstemp(unitIni);
        const std::string ini = "[unit]\nambient=25.3\nnoise=0\n";
        if (fd < 0 || ::write(fd, ini.data(), ini.size()) != ssize_t(ini.size()))
            fail("cannot write the unit's preset file");
        ::close(fd);
        withoutPage = all.size();
        withPage = withoutPage + 1;
        all.resize(all.size() + 2);
        all[withoutPage].name = "--simulate --quiet";
        all[withPage].name = "--simulate --quiet --web, 4 polls/s";
        // At 20 times the clock the plots' ten minutes of unit time fill in 30 s: the
        // soak's memory is then the page's at its fullest.
        const std::vector<std::string> args = {host, "--pty", "--library", library, "--preset", unitIni,
                                               "--simulate", "--speed", "20", "--quiet"};
        start(all[withoutPage], args);
        std::vector<std::string> web = args;
        web.insert(web.end(), {"--web", "127.0.0.1:0"});
        start(all[withPage], web);
        if (all[withPage].page.empty())
            fail("the page's host named no page");
        poller = std::make_unique<bench::PagePoller>(all[withPage].page, 4);
    }

    for (int i = 0; i < kWarmUp; ++i)
        for (Responder &r : all)
            roundTrip(r);
    if (page)
        rssBefore = bench::residentKib(all[withPage].pid);
    for (int i = 0; i < requests; ++i) {
        // Each round starts with the next responder, so none always follows another.
        for (std::size_t k = 0; k < all.size(); ++k) {
            Responder &r = all[(std::size_t(i) + k) % all.size()];
            r.micros.push_back(roundTrip(r));
        }
    }
    std::vector<std::string> soakLines;
    if (soakSeconds) {
        // The two simulating hosts in turn, as many requests as they answer, the page
        // polled all along: the memory of the one with the page beside the one without.
        using Clock = std::chrono::steady_clock;
        const Clock::time_point begin = Clock::now();
        long answered = 0;
        int minute = 0;
        const auto reading = [&](int at) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "  %3d s  %9ld requests each  resident %6ld KiB with the page, %6ld KiB without  "
                          "%6ld polls, %ld failed",
                          at, answered, bench::residentKib(all[withPage].pid), bench::residentKib(all[withoutPage].pid),
                          poller->polls(), poller->failures());
            soakLines.push_back(text);
            std::fprintf(stderr, "%s\n", text);
        };
        reading(0);
        while (Clock::now() - begin < std::chrono::seconds(soakSeconds)) {
            roundTrip(all[withPage]);
            roundTrip(all[withoutPage]);
            ++answered;
            if (Clock::now() - begin >= std::chrono::seconds(60 * (minute + 1)))
                reading(60 * ++minute);
        }
        reading(soakSeconds);
    }
    const long rssAfter = page ? bench::residentKib(all[withPage].pid) : 0;
    const long polls = poller ? poller->polls() : 0, pollFailures = poller ? poller->failures() : 0;
    poller.reset();
    for (Responder &r : all)
        stop(r);
    for (int t : terminals)
        ::close(t);
    if (page)
        ::unlink(unitIni);

    std::printf("\nRound trip over a pseudo-terminal%s: \"RTV1\" CR LF from a master, the whole 10-byte reply\n"
                "read back; %d requests to each responder in turn after %d unmeasured; microseconds.\n"
                "Each responder is set against the floor on its own kind of line.\n\n",
                com ? " (under Wine: a COM port mapped to one)" : "", requests, kWarmUp);
    std::printf("%-34s  %8s  %8s  %14s  %11s  %12s\n", "Responder", "median", "p99", "median/floor", "p99/floor",
                "x Linux host");
    std::printf("%-34s  %8s  %8s  %14s  %11s  %12s\n", "----------------------------------", "--------", "--------",
                "--------------", "-----------", "------------");
    const double linuxHost = percentile(all[1].micros, 0.5);
    for (const Responder &r : all) {
        const double median = percentile(r.micros, 0.5), p99 = percentile(r.micros, 0.99);
        const std::vector<double> &floor = all[r.floor].micros;
        std::printf("%-34s  %8.1f  %8.1f  %14.2f  %11.2f  %12.2f\n", r.name.c_str(), median, p99,
                    median / percentile(floor, 0.5), p99 / percentile(floor, 0.99), median / linuxHost);
    }
    if (page) {
        const double median = percentile(all[withPage].micros, 0.5) / percentile(all[withoutPage].micros, 0.5);
        const double p99 = percentile(all[withPage].micros, 0.99) / percentile(all[withoutPage].micros, 0.99);
        std::printf("\nThe page open: %ld polls of its state (%ld failed); the host's resident memory %ld KiB after "
                    "the warm-up, %ld KiB at the end\n  %-7s  the round trip with the page at most 1.05 times "
                    "without it: median %.3f (p99 %.3f)\n",
                    polls, pollFailures, rssBefore, rssAfter, median <= 1.05 ? "met" : "NOT MET", median, p99);
        if (!soakLines.empty()) {
            std::printf("\nThe two simulating hosts answering requests in turn for %d s, the page open:\n", soakSeconds);
            for (const std::string &line : soakLines)
                std::printf("%s\n", line.c_str());
        }
    }
    if (com) {
        const double ratio = percentile(all[4].micros, 0.5) / percentile(all[3].micros, 0.5);
        const double vsLinux = percentile(all[4].micros, 0.5) / linuxHost;
        std::printf("\nTargets\n  %-7s  the Windows host at most 1.3 times the plain responder (median): %.2f\n"
                    "  %-7s  the Windows host at most 6 times the Linux host: %.2f\n"
                    "  info     overlapped I/O under Wine, the same responder: %.2f times the plain one\n",
                    ratio <= 1.3 ? "met" : "NOT MET", ratio, vsLinux <= 6 ? "met" : "NOT MET", vsLinux,
                    percentile(all[5].micros, 0.5) / percentile(all[3].micros, 0.5));
    }
    return 0;
}
