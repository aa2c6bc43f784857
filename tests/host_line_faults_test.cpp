// What a bench meets beyond the happy path: the cable pulled under the host and under
// the master, a master that stops reading, the signals a terminal sends, and
// libraries that are broken. Every wait is on a process's output or its end.

#include "tool_support/child_process.h"
#include "tool_support/host_output.h"
#include "tool_support/serial_cable.h"
#include "support/host_library.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

using harness::ChildProcess;
using harness::firstLine;
using harness::kHost;
using harness::kMaster;
using harness::lines;
using harness::listeningPath;
using harness::Outcome;
using harness::SerialCable;
using harness::testName;
using harness::unstamped;

namespace {

bool listening(ChildProcess &host)
{
    return !listeningPath(host).empty();
}

Outcome askRtv1(const std::string &port)
{
    return harness::run({kMaster, "--port", port, "--timeout", "5000", "RTV1"});
}

class LostLine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cable.plugged()) << cable.error(); }

    SerialCable cable{testName()};
};

// The cable pulled under a serving host: one line naming the port, exit status 1.
TEST_F(LostLine, HostNamesThePortAndEnds)
{
    ChildProcess host({kHost, "--port", cable.unitEnd(), "--library", harness::libraryPath(), "--quiet"});
    ASSERT_TRUE(listening(host)) << host.stderrText();
    EXPECT_EQ(askRtv1(cable.masterEnd()).out, "RTV1 temperature 0.0 °C\n");

    cable.pull();
    EXPECT_EQ(host.finish(), 1);
    EXPECT_EQ(host.stderrText(), "quorvane-host: lost " + cable.unitEnd() + ": end of file or hang-up\n");
    EXPECT_EQ(firstLine(host.pendingStdout()), "stopped after 1 frame (1 answered, 0 silent), 0 dropped buffers");
}

// With --reconnect every loss and every return is a line, and the host serves again
// on the same port each time it comes back.
TEST_F(LostLine, ReconnectServesAgainAfterEachReturn)
{
    ChildProcess host({kHost, "--port", cable.unitEnd(), "--library", harness::libraryPath(), "--reconnect"});
    ASSERT_TRUE(listening(host)) << host.stderrText();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        cable.pull();
        EXPECT_EQ(unstamped(host), "lost " + cable.unitEnd() + ": end of file or hang-up; waiting for it to return");
        ASSERT_TRUE(cable.plug()) << cable.error();
        EXPECT_EQ(unstamped(host), "back on " + cable.unitEnd());
        const Outcome r = askRtv1(cable.masterEnd());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(unstamped(host), "\"RTV1\\r\\n\" -> \"+00.0 C$\\r\\n\"  bit 22 RTV1 handled");
    }
    host.signal(SIGTERM);
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(host.stderrText(), "");
    EXPECT_EQ(firstLine(host.pendingStdout()), "stopped after 2 frames (2 answered, 0 silent), 0 dropped buffers");
}

// A polling master whose cable is pulled says so and ends, rather than reporting
// "no reply" for ever.
TEST_F(LostLine, PollingMasterNamesThePortAndEnds)
{
    ChildProcess master({kMaster, "--port", cable.unitEnd(), "--timeout", "50", "--poll", "0"});
    EXPECT_EQ(master.readLine(), "RTV1 no reply within 50 ms") << master.stderrText();
    cable.pull();
    EXPECT_EQ(master.finish(), 4);
    EXPECT_EQ(master.stderrText(), "quorvane-master: lost " + cable.unitEnd() + ": end of file or hang-up\n");
}

// The signals that end a terminal program stop the host through its usual path: the
// summary is printed and the port's lock file goes with the port.
class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, SummaryAndNoLockLeft)
{
    SerialCable cable(testName());
    ASSERT_TRUE(cable.plugged()) << cable.error();
    ChildProcess host({kHost, "--port", cable.unitEnd(), "--library", harness::libraryPath()});
    ASSERT_TRUE(listening(host)) << host.stderrText();
    EXPECT_FALSE(harness::serialLockFiles(cable.unitEnd()).empty()) << "the port is locked while it is open";

    host.signal(GetParam());
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(host.stderrText(), "");
    EXPECT_EQ(host.pendingStdout(), "stopped after 0 frames (0 answered, 0 silent), 0 dropped buffers\n");
    EXPECT_EQ(harness::serialLockFiles(cable.unitEnd()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto &info) {
                             return std::string(info.param == SIGINT ? "INT" : info.param == SIGTERM ? "TERM" : "HUP");
                         });

// The reader of the host's output goes away: the next line meets a closed pipe, and
// the host stops as it does on SIGTERM instead of dying of SIGPIPE.
TEST(HostStdout, ClosedPipeStopsCleanly)
{
    ChildProcess host({kHost, "--pty", "--stdin", "--library", harness::libraryPath()}, true);
    ASSERT_TRUE(listening(host)) << host.stderrText();
    host.closeStdout();
    host.writeStdin("gate closed\n");  // confirmed by a line on the closed pipe
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(host.stderrText(), "");
}

// A master that writes request after request and reads nothing: once the line is full
// the host stops reading and says so; every reply arrives whole when the master reads
// at last, and the host takes requests again.
TEST(HalfReplies, ReaderThatStartsLate)
{
    ChildProcess host({kHost, "--pty", "--library", harness::libraryPath(), "--word", "2=253"});
    const std::string path = listeningPath(host);
    ASSERT_FALSE(path.empty()) << host.stderrText();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    const std::string exchange = "\"RTV1\\r\\n\" -> \"+25.3 C$\\r\\n\"  bit 22 RTV1 handled";
    const std::string reply = "+25.3 C$\r\n";
    // A pseudo-terminal holds some kilobytes; a line that never fills is a failure.
    const int kMostRequests = 50000;
    int replies = 0;
    bool full = false;
    while (!full && replies < kMostRequests) {
        ASSERT_EQ(::write(fd, "RTV1\r\n", 6), 6);
        std::string line = unstamped(host);
        if (line.rfind("line full: ", 0) == 0) {
            EXPECT_TRUE(std::regex_match(line, std::regex("line full: [0-9]+ bytes of the reply wait; reading paused")))
                << line;
            full = true;
            line = unstamped(host);
        }
        ASSERT_EQ(line, exchange);
        ++replies;
    }
    ASSERT_TRUE(full) << "the line never filled after " << replies << " replies";

    // The late reader: everything the host answered, whole and in order.
    std::string received;
    while (received.size() < replies * reply.size()) {
        pollfd p = {fd, POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, 10000), 0) << "got " << received.size() << " of " << replies * reply.size() << " bytes";
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        received.append(chunk, size_t(n));
    }
    std::string expected;
    for (int i = 0; i < replies; ++i)
        expected += reply;
    EXPECT_TRUE(received == expected) << "received " << received.size() << " bytes, not " << replies << " whole replies";
    EXPECT_EQ(unstamped(host), "line drained: reading again");

    // And the host reads again.
    ASSERT_EQ(::write(fd, "RTV1\r\n", 6), 6);
    EXPECT_EQ(unstamped(host), exchange);
    ::close(fd);
    host.signal(SIGTERM);
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(host.stderrText(), "");
}

// A library whose DataCom returns null: one line naming it, exit status 3, at the first
// bytes; the host reads nothing through the null address.
TEST(BadLibrary, NullResultIsReportedAndStops)
{
    ChildProcess host({kHost, "--pty", "--library", QUORVANE_NULL_RESULT_LIBRARY});
    const std::string path = listeningPath(host);
    ASSERT_FALSE(path.empty()) << host.stderrText();
    // The host ends at once, so the master's line hangs up before its timeout.
    const Outcome master = harness::run({kMaster, "--port", path, "--timeout", "5000", "RTV1"});
    EXPECT_EQ(master.status, 4) << master.out << master.err;
    EXPECT_EQ(host.finish(), 3);
    EXPECT_EQ(host.stderrText(), "quorvane-host: " + std::string(QUORVANE_NULL_RESULT_LIBRARY)
                                     + ": DataCom returned a null result for \"RTV1\\r\\n\"; stopping\n");
}

// A shared object cut short is refused before dlopen maps it (mapped, it would die of
// SIGBUS at the first touch past the end of the file). The first 8 KiB keep the ELF
// and program headers and cut the segments that follow.
TEST(BadLibrary, CutShortIsRefused)
{
    std::ifstream in(harness::libraryPath(), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 4096u);
    const std::string path = "/tmp/quorvane-" + std::to_string(::getpid()) + "-" + testName() + ".so";
    const std::size_t kept = 8192;
    std::ofstream(path, std::ios::binary).write(whole.data(), std::streamsize(kept));

    const Outcome r = harness::run({kHost, "--pty", "--library", path});
    ::unlink(path.c_str());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::regex message("quorvane-host: cannot load " + path
                             + ": the file is cut short: ([0-9]+) bytes, its program headers need ([0-9]+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.err, m, message)) << r.err;
    EXPECT_EQ(m[1].str(), std::to_string(kept));
    EXPECT_GT(std::stoul(m[2].str()), kept);
}

} // namespace
