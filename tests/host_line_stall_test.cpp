// The host's line under a master that stops reading, and a port held under another
// name. A stalled host reads nothing more: the master's writes are refused once the
// line's buffers are full and the host does not grow. When the master reads again,
// the replies that waited arrive whole and in order, and the host serves on. What
// piled up meanwhile reaches the host as a host blocked in its write reads it, many
// requests in one read, which the driver answers with silence. A second host on an
// alias of a held device is refused as on the device's own path.

#include "tool_support/child_process.h"
#include "tool_support/host_output.h"
#include "tool_support/serial_cable.h"
#include "support/host_library.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

using harness::ChildProcess;
using harness::kHost;
using harness::kMaster;
using harness::lines;
using harness::Outcome;
using harness::SerialCable;
using harness::testName;

namespace {

// "VmRSS" or "VmSize" of a process, in KiB; -1 when it cannot be read.
long statusKib(pid_t pid, const std::string &field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

struct Memory {
    long rss = -1;
    long size = -1;
};

Memory memoryOf(pid_t pid)
{
    return {statusKib(pid, "VmRSS"), statusKib(pid, "VmSize")};
}

// Requests of different replies, so that an answer out of place shows.
struct Request {
    const char *frame;
    const char *reply;
};
const Request kRequests[] = {
    {"RTV1\r\n", "+25.3 C$\r\n"},
    {"RTI1\r\n", "-00.5 C$\r\n"},
    {"RPV1\r\n", "2.3 Bar$\r\n"},
    {"RFV1\r\n", "00.5 L/min$\r\n"},
};
const std::vector<std::string> kPresets = {"--word", "2=253", "--word", "0=-5", "--word", "4=123",
                                           "--word", "6=5"};

// A stall may not grow the host by more than this: the line's buffers are the kernel's.
// Before the fix the host took every request into memory, some 32 KiB each.
const long kMostGrowthKib = 16 * 1024;

// Not asserted under AddressSanitizer (support/sanitizers.h); the refused writes still
// show that the host stopped reading.
using harness::kAddressSanitizer;

// How much the host grew from `before` to `now`, checked where it means something.
void expectFlat(const Memory &before, const Memory &now, const std::string &when)
{
    if (kAddressSanitizer)
        return;
    EXPECT_LT(now.rss - before.rss, kMostGrowthKib) << "resident KiB " << when;
    EXPECT_LT(now.size - before.size, kMostGrowthKib) << "address space KiB " << when;
}
// On a pseudo-terminal the master writes until the line refuses: this many requests
// fill its buffers many times over.
const int kMostRequests = 60000;
// A socat cable moves both ways in one thread: once the host's side is full it moves
// no reply either, so there the master writes fewer requests than the host's side holds.
const int kCableRequests = 2000;

enum class LineKind { PseudoTerminal, Cable };

// The host's exchange line for request `i`.
std::string exchangeStart(int i)
{
    std::string frame = kRequests[i % 4].frame;
    return "\"" + frame.substr(0, 4) + "\\r\\n\" -> \"";
}

class StalledMaster : public ::testing::TestWithParam<LineKind> {};

TEST_P(StalledMaster, HostStopsReadingAndServesOnAfter)
{
    std::unique_ptr<SerialCable> cable;
    std::vector<std::string> argv = {kHost, "--library", harness::libraryPath()};
    if (GetParam() == LineKind::Cable) {
        cable = std::make_unique<SerialCable>(testName());
        ASSERT_TRUE(cable->plugged()) << cable->error();
        argv.insert(argv.end(), {"--port", cable->unitEnd()});
    } else {
        argv.push_back("--pty");
    }
    argv.insert(argv.end(), kPresets.begin(), kPresets.end());
    ChildProcess host(argv);
    const std::string listening = harness::listeningPath(host);
    ASSERT_FALSE(listening.empty()) << host.stderrText();
    const std::string path = cable ? cable->masterEnd() : listening;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    const Memory before = memoryOf(host.pid());
    ASSERT_GT(before.rss, 0);
    ASSERT_GT(before.size, 0);

    // One request at a time, each answered, nothing read, until the line is full.
    int sent = 0;
    bool full = false;
    while (!full && sent < kMostRequests) {
        const std::string frame = kRequests[sent % 4].frame;
        ASSERT_EQ(::write(fd, frame.data(), frame.size()), ssize_t(frame.size())) << std::strerror(errno);
        std::string line = harness::unstamped(host);
        if (line.rfind("line full: ", 0) == 0) {
            full = true;
            line = harness::unstamped(host);
        }
        ASSERT_EQ(line.rfind(exchangeStart(sent), 0), 0u) << line;
        ++sent;
    }
    ASSERT_TRUE(full) << "the line never filled after " << sent << " replies";
    const int answeredBeforeStall = sent;

    // The stall: requests the host does not read. The pause between writes lets the
    // host see them one by one, as from a master on a real line; it shapes the load
    // and waits for nothing.
    const int most = sent + (cable ? kCableRequests : kMostRequests);
    std::string unsent;
    while (unsent.empty() && sent < most) {
        const std::string frame = kRequests[sent % 4].frame;
        const ssize_t n = ::write(fd, frame.data(), frame.size());
        ASSERT_TRUE(n > 0 || errno == EAGAIN) << std::strerror(errno);
        if (n < ssize_t(frame.size()))
            unsent = frame.substr(size_t(std::max<ssize_t>(n, 0)));
        if (n > 0)
            ++sent;  // its rest follows when the line takes it
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const Memory stalled = memoryOf(host.pid());
    expectFlat(before, stalled, "after " + std::to_string(sent) + " requests");
    if (!cable) {
        EXPECT_FALSE(unsent.empty()) << "the line took all " << sent << " requests: the host kept reading";
        // Refused a while later still: nothing drains the line but the master.
        if (!unsent.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const ssize_t n = ::write(fd, unsent.data(), unsent.size());
            EXPECT_TRUE(n < 0 && errno == EAGAIN) << "the line took " << n << " bytes more";
            if (n > 0)
                unsent.erase(0, size_t(n));
        }
    }

    // The master reads at last. First the replies to the requests answered before the
    // stall, whole and in order; after them only whole replies, to requests the host
    // happened to read one by one. The host's lines are taken meanwhile, so that its
    // output never holds it up. Then a request of another reply is answered again
    // (the first may meet what is left of a request cut between two reads).
    std::string expected;
    for (int i = 0; i < answeredBeforeStall; ++i)
        expected += kRequests[i % 4].reply;
    const std::string fresh = "RTS1\r\n", freshReply = "+00.0 C$\r\n";
    std::string received;
    std::vector<std::string> printed;
    // Reads and writes what is left unsent until `done` or 10 s without a byte.
    const auto exchangeUntil = [&](const std::function<bool()> &done) {
        auto progress = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - progress < std::chrono::seconds(10)) {
            pollfd p = {fd, short(POLLIN | (unsent.empty() ? 0 : POLLOUT)), 0};
            ::poll(&p, 1, 5);
            if ((p.revents & POLLOUT) && !unsent.empty()) {
                const ssize_t n = ::write(fd, unsent.data(), unsent.size());
                if (n > 0)
                    unsent.erase(0, size_t(n));
            }
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                received.append(chunk, size_t(n));
                progress = std::chrono::steady_clock::now();
            }
            while (auto line = host.readLine(std::chrono::milliseconds(2)))
                printed.push_back(*line);
        }
    };
    exchangeUntil([&] { return received.size() >= expected.size() && unsent.empty(); });
    ASSERT_GE(received.size(), expected.size()) << "the replies that waited did not all arrive";
    EXPECT_EQ(received.substr(0, expected.size()), expected) << "the replies that waited differ";

    int tries = 0;
    while (received.find(freshReply, expected.size()) == std::string::npos && tries < 3) {
        ++tries;
        const size_t mark = printed.size();
        ASSERT_EQ(::write(fd, fresh.data(), fresh.size()), ssize_t(fresh.size())) << std::strerror(errno);
        // Answered, or taken in silence with what was left before it (its exchange line).
        exchangeUntil([&] {
            if (received.find(freshReply, expected.size()) != std::string::npos)
                return true;
            for (size_t i = mark; i < printed.size(); ++i) {
                if (printed[i].find("RTS1\\r\\n\" -> no reply") != std::string::npos)
                    return true;
            }
            return false;
        });
    }
    const size_t freshAt = received.find(freshReply, expected.size());
    ASSERT_NE(freshAt, std::string::npos) << "no answer after the stall in " << tries << " requests";
    EXPECT_EQ(received.size(), freshAt + freshReply.size()) << "bytes after the last reply";
    std::string rest = received.substr(expected.size(), freshAt - expected.size());
    int repliesAfterStall = 0;
    while (!rest.empty()) {
        const auto whole = std::find_if(std::begin(kRequests), std::end(kRequests),
                                        [&](const Request &r) { return rest.rfind(r.reply, 0) == 0; });
        ASSERT_NE(whole, std::end(kRequests)) << "not a whole reply: " << harness::printable(QByteArray(rest.c_str()));
        rest.erase(0, std::strlen(whole->reply));
        ++repliesAfterStall;
    }
    const Memory after = memoryOf(host.pid());
    expectFlat(before, after, "after the stall");
    ::close(fd);

    host.signal(SIGTERM);
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(host.stderrText(), "");
    for (const std::string &line : lines(host.pendingStdout()))
        printed.push_back(line);
    // Every line the host printed is one of its kinds; the summary counts every answer.
    const std::regex known("[0-9:.]+  (line full: [0-9]+ bytes of the reply wait; reading paused"
                           "|line drained: reading again|\".*)");
    const auto summary = std::find_if(printed.begin(), printed.end(),
                                      [](const std::string &l) { return l.rfind("stopped after ", 0) == 0; });
    ASSERT_NE(summary, printed.end()) << host.pendingStdout();
    for (auto line = printed.begin(); line != summary; ++line)
        EXPECT_TRUE(std::regex_match(*line, known)) << *line;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*summary, m, std::regex("stopped after [0-9]+ frames? \\(([0-9]+) answered, "
                                                         "[0-9]+ silent\\), [0-9]+ dropped buffers?")))
        << *summary;
    EXPECT_EQ(std::stoi(m[1]), answeredBeforeStall + repliesAfterStall + 1) << *summary;
}

INSTANTIATE_TEST_SUITE_P(Lines, StalledMaster, ::testing::Values(LineKind::PseudoTerminal, LineKind::Cable),
                         [](const auto &info) {
                             return std::string(info.param == LineKind::Cable ? "Cable" : "PseudoTerminal");
                         });

// A device one host serves, opened by a second host or a master under another name:
// refused as on the same path (the holder's pid named), and the first host serves on.
enum class Alias { Symlink, ResolvedPath };

class HeldDevice : public ::testing::TestWithParam<Alias> {};

TEST_P(HeldDevice, AnotherNameIsRefused)
{
    SerialCable cable(testName());
    ASSERT_TRUE(cable.plugged()) << cable.error();
    ChildProcess holder({kHost, "--port", cable.unitEnd(), "--library", harness::libraryPath(), "--quiet"});
    ASSERT_FALSE(harness::listeningPath(holder).empty()) << holder.stderrText();

    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(cable.unitEnd().c_str(), resolved), nullptr);
    ASSERT_NE(std::string(resolved), cable.unitEnd()) << "the cable's end is a link to the device";
    std::string alias = resolved;
    const std::string link = "/tmp/quorvane-" + std::to_string(::getpid()) + "-" + testName() + "-alias";
    if (GetParam() == Alias::Symlink) {
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(resolved, link.c_str()), 0) << std::strerror(errno);
        alias = link;
    }

    for (const std::string &tool : {kHost, kMaster}) {
        std::vector<std::string> argv = {tool, "--port", alias};
        if (tool == kMaster)
            argv.push_back("RTV1");
        const Outcome r = harness::run(argv);
        EXPECT_EQ(r.status, 2) << tool << ": " << r.out << r.err;
        EXPECT_EQ(r.out, "") << tool;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(": cannot open " + alias + ": busy or not permitted"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("held by pid " + std::to_string(holder.pid()) + ")"), std::string::npos) << r.err;
    }
    ::unlink(link.c_str());

    // The holder's line was left alone.
    const Outcome r = harness::run({kMaster, "--port", cable.masterEnd(), "--timeout", "5000", "RTV1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "RTV1 temperature 0.0 °C\n");
    holder.signal(SIGTERM);
    EXPECT_EQ(holder.finish(), 0);
    EXPECT_EQ(holder.stderrText(), "");
    EXPECT_TRUE(std::regex_match(lines(holder.pendingStdout()).front(),
                                 std::regex("stopped after 1 frames? \\(1 answered, 0 silent\\), 0 dropped buffers")))
        << holder.pendingStdout();
}

INSTANTIATE_TEST_SUITE_P(Names, HeldDevice, ::testing::Values(Alias::Symlink, Alias::ResolvedPath),
                         [](const auto &info) {
                             return std::string(info.param == Alias::Symlink ? "Symlink" : "ResolvedPath");
                         });

} // namespace
