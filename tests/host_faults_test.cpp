// quorvane-host --fault as a master meets it: the host on its pseudo-terminal with one
// fault, the master tool or a test's own master against it. What the master prints and
// its exit status, what bytes reach it and when (never sooner than a fault asks), what
// a retry after its timeout gets, and the host's line naming the fault. Then the specs
// refused before anything is served, the same on --stdin, and a seed that repeats a run.

#include "tool_support/child_process.h"
#include "tool_support/host_output.h"
#include "tool_support/host_process.h"
#include "tool_support/line_end.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>

using harness::HostProcess;
using harness::LineEnd;
using harness::Outcome;
using namespace std::chrono_literals;

namespace {

const std::string kRequest = "RTV1\r\n";
const std::string kReply = "+25.3 C$\r\n";
// The host's line for the request, up to what it did with the reply, escaped as printed.
const std::string kAsked = "\"RTV1\\r\\n\" -> \"+25.3 C$\\r\\n\"";
const std::string kWrites = "  bit 22 RTV1 handled";
// How long a master waits where nothing is to come, and where something is.
const auto kSilence = 300ms;
const auto kPatience = 10s;

HostProcess faultyHost(const std::vector<std::string> &faults, const std::string &seed = "11")
{
    std::vector<std::string> options = {"--word", "2=253", "--seed", seed};
    for (const std::string &f : faults)
        options.insert(options.end(), {"--fault", f});
    return HostProcess(options);
}

// The summary's first line once the host is stopped.
std::string summary(HostProcess &host)
{
    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->finish(), 0) << host.process->stderrText();
    return harness::firstLine(host.process->pendingStdout());
}

// The host's escaped bytes (\r \n \t \\ \" \xNN) as the bytes.
std::string unescaped(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char e = text[++i];
        if (e == 'x' && i + 2 < text.size() + 1) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
    }
    return out;
}

double msSince(LineEnd::Clock::time_point from, LineEnd::Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// quorvane-master -v against one fault: what it prints, its exit status, the host's
// line, and the least time the answer may take.
struct MasterCase {
    const char *name;
    std::string fault;
    std::string timeoutMs;
    int status;
    std::string out;        // after "sent "RTV1\r\n"\n"
    std::string hostLine;   // after kAsked
    double atLeastMs = 0;   // the master's whole run takes no less
};

const MasterCase kMasterCases[] = {
    {"drop", "drop", "300", 1, "RTV1 no reply within 300 ms\n", " dropped (fault drop)"},
    {"late_within_the_timeout", "late=150ms", "10000", 0,
     "received \"+25.3 C$\\r\\n\"\nRTV1 temperature 25.3 °C\n", " (fault late: 150 ms)", 150},
    {"late_past_the_timeout", "late=2s", "300", 1, "RTV1 no reply within 300 ms\n", " (fault late: 2000 ms)"},
    {"late_from_a_range", "late=120..120ms", "10000", 0,
     "received \"+25.3 C$\\r\\n\"\nRTV1 temperature 25.3 °C\n", " (fault late: 120 ms)", 120},
    // The master waits its whole timeout for the CR LF that does not come.
    {"cut", "cut=4", "2000", 1, "RTV1 incomplete reply \"+25.\" within 2000 ms\n",
     " sent as \"+25.\" (fault cut: 4 of 10 bytes)"},
    {"nocrlf", "nocrlf", "2000", 1, "RTV1 incomplete reply \"+25.3 C$\" within 2000 ms\n",
     " sent as \"+25.3 C$\" (fault nocrlf)"},
    {"noise", "noise=0x55", "10000", 3, "received \"U+25.3 C$\\r\\n\"\nRTV1 unexpected reply \"U+25.3 C$\\r\\n\"\n",
     " sent as \"U+25.3 C$\\r\\n\" (fault noise: \"U\" first)"},
    {"split", "split=100ms", "10000", 0, "received \"+25.3 C$\\r\\n\"\nRTV1 temperature 25.3 °C\n",
     " (fault split: 5 + 5 bytes, 100 ms apart)", 100},
    // Ten bytes at 1200 baud: the last leaves nine byte times (8.3 ms each) after the first.
    {"pace", "pace=1200", "10000", 0, "received \"+25.3 C$\\r\\n\"\nRTV1 temperature 25.3 °C\n",
     " (fault pace: 1200 baud)", 75},
    {"hang", "hang=5s", "300", 1, "RTV1 no reply within 300 ms\n", " dropped (fault hang: answers again in 5000 ms)"},
};

class FaultAsTheMasterToolSeesIt : public ::testing::TestWithParam<MasterCase> {};

TEST_P(FaultAsTheMasterToolSeesIt, PrintsStatusAndHostLine)
{
    const MasterCase &c = GetParam();
    HostProcess host = faultyHost({c.fault});
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    EXPECT_EQ(host.startLines.back(), "faults: " + c.fault);
    const auto started = LineEnd::Clock::now();
    const Outcome r = host.master({"-v", "RTV1"}, c.timeoutMs);
    const double took = msSince(started, LineEnd::Clock::now());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "sent \"RTV1\\r\\n\"\n" + c.out);
    EXPECT_GE(took, c.atLeastMs);
    EXPECT_EQ(host.nextLine(), kAsked + c.hostLine + kWrites);
    const std::string kind = c.fault.substr(0, c.fault.find('='));
    EXPECT_EQ(summary(host), "stopped after 1 frame (1 answered, 0 silent), 0 dropped buffers, faults: 1 " + kind);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultAsTheMasterToolSeesIt, ::testing::ValuesIn(kMasterCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A master that retries after its timeout: a dropped reply is gone for good, and the
// retry gets its own answer and nothing of the lost one.
TEST(FaultRetry, DroppedReplyThenTheRetryAnswered)
{
    HostProcess host = faultyHost({"drop@every2"});
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    LineEnd master(host.path);
    ASSERT_TRUE(master.isOpen());
    master.send(kRequest);
    EXPECT_EQ(master.line(kPatience), kReply);
    EXPECT_EQ(host.nextLine(), kAsked + kWrites);
    master.send(kRequest);
    EXPECT_EQ(host.nextLine(), kAsked + " dropped (fault drop)" + kWrites);
    EXPECT_EQ(master.line(kSilence), "");
    master.send(kRequest);  // the retry
    EXPECT_EQ(master.line(kPatience), kReply);
    EXPECT_EQ(host.nextLine(), kAsked + kWrites);
    EXPECT_EQ(master.line(kSilence), "") << "bytes after the retry's reply";
    EXPECT_EQ(summary(host), "stopped after 3 frames (3 answered, 0 silent), 0 dropped buffers, faults: 1 drop");
}

// A reply later than the master's timeout: the retry meets the unit still busy with
// its answer. The late reply comes first (the master takes it for the retry's), and
// the retry's own comes one delay after it, since the unit reads the retry only once
// its answer is out.
TEST(FaultRetry, LateReplyMeetsTheRetry)
{
    HostProcess host = faultyHost({"late=600ms"});
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    LineEnd master(host.path);
    ASSERT_TRUE(master.isOpen());
    const auto first = master.send(kRequest);
    EXPECT_EQ(host.nextLine(), kAsked + " (fault late: 600 ms)" + kWrites);
    EXPECT_EQ(master.line(150ms), "") << "the reply came before the master's timeout";
    master.send(kRequest);  // the retry
    EXPECT_EQ(master.line(kPatience), kReply);
    EXPECT_GE(msSince(first, master.lastByteAt()), 600);
    EXPECT_EQ(master.line(kPatience), kReply);
    EXPECT_GE(msSince(first, master.lastByteAt()), 1200);
    EXPECT_EQ(host.nextLine(), kAsked + " (fault late: 600 ms)" + kWrites);
    EXPECT_EQ(summary(host), "stopped after 2 frames (2 answered, 0 silent), 0 dropped buffers, faults: 2 late");
}

// After its first exchange the unit hangs for 800 ms: the master retries every
// 200 ms, gets nothing until the spell is over, then its answer.
TEST(FaultRetry, HangThenAnswersAgain)
{
    HostProcess host = faultyHost({"hang=800ms@after1"});
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    LineEnd master(host.path);
    ASSERT_TRUE(master.isOpen());
    master.send(kRequest);
    EXPECT_EQ(master.line(kPatience), kReply);
    EXPECT_EQ(host.nextLine(), kAsked + kWrites);
    const auto hung = master.send(kRequest);
    static const std::regex hangLine("^" + std::regex_replace(kAsked, std::regex("[\\\\$+.\"]"), "\\$&")
                                     + " dropped \\(fault hang: answers again in [0-9]+ ms\\)  bit 22 RTV1 handled$");
    std::string line = host.nextLine();
    EXPECT_TRUE(std::regex_match(line, hangLine)) << line;
    // A busy machine may take longer than the 200 ms to bring an answer: then one more
    // retry goes out and is answered as well, so the hang's replies are counted.
    int retries = 0, hangs = 1;
    std::string got;
    while ((got = master.line(200ms)).empty() && retries < 100) {
        master.send(kRequest);
        ++retries;
        line = host.nextLine();
        hangs += std::regex_match(line, hangLine);
        ASSERT_TRUE(line == kAsked + kWrites || std::regex_match(line, hangLine)) << line;
    }
    EXPECT_EQ(got, kReply);
    EXPECT_GE(retries, 1);
    EXPECT_GE(msSince(hung, master.lastByteAt()), 800);
    EXPECT_EQ(line, kAsked + kWrites) << "the last exchange is one answered";
    const std::string frames = std::to_string(retries + 2);
    EXPECT_EQ(summary(host), "stopped after " + frames + " frames (" + frames
                                 + " answered, 0 silent), 0 dropped buffers, faults: " + std::to_string(hangs) + " hang");
}

// One byte of the reply changed, any one: the master gets the reply with exactly one
// byte other, the one the host's line names, and what the line says went.
TEST(FaultRetry, GarbleChangesOneByte)
{
    HostProcess host = faultyHost({"garble"}, "5");
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    EXPECT_EQ(host.startLines.back(), "faults: garble (seed 5)");
    LineEnd master(host.path);
    ASSERT_TRUE(master.isOpen());
    master.send(kRequest);
    const std::string line = host.nextLine();
    static const std::regex garbled("^\"RTV1\\\\r\\\\n\" -> \"\\+25\\.3 C\\$\\\\r\\\\n\" sent as \"(.*)\" "
                                    "\\(fault garble: byte ([0-9]+) \"(.*)\" as \"(.*)\"\\)  bit 22 RTV1 handled$");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, garbled)) << line;
    const std::string got = master.bytes(kReply.size(), kPatience);
    ASSERT_EQ(got.size(), kReply.size());
    int differ = 0, at = -1;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != kReply[i]) {
            ++differ;
            at = int(i) + 1;
        }
    }
    EXPECT_EQ(differ, 1) << unescaped(m[1].str());
    EXPECT_EQ(std::to_string(at), m[2].str());
    EXPECT_EQ(got, unescaped(m[1].str()));
    ASSERT_GT(at, 0);
    EXPECT_EQ(unescaped(m[3].str()), kReply.substr(size_t(at - 1), 1));
    EXPECT_EQ(unescaped(m[4].str()), got.substr(size_t(at - 1), 1));
}

// What cannot be taken is refused before anything is served: one line naming the bad
// part, exit status 2.
struct Refusal {
    std::string spec;
    std::string why;
};

const Refusal kRefusals[] = {
    {"drip", "no such fault 'drip' (drop, late, garble, cut, noise, nocrlf, split, hang, pace)"},
    {"", "no such fault '' (drop, late, garble, cut, noise, nocrlf, split, hang, pace)"},
    {"late", "late needs a value: late=200ms or late=50..500ms"},
    {"late=5", "'5' needs its unit, ms or s"},
    {"late=fast", "'fast' is not a time (e.g. 20ms, 1.5s)"},
    {"late=0.5ms", "'0.5ms' is not whole milliseconds up to a day"},
    {"late=500..50ms", "'500..50ms' runs from the longer time to the shorter"},
    {"late=2d", "'2d' is not a time (e.g. 20ms, 1.5s)"},
    {"drop=3", "drop takes no value ('=3')"},
    {"drop@5x", "'@5x' is no WHEN: use @N% (a share), @everyN, @afterN or @atTIME (e.g. @at30s)"},
    {"drop@0%", "'@0%' is not a share above 0% and at most 100%"},
    {"drop@150%", "'@150%' is not a share above 0% and at most 100%"},
    {"drop@every0", "'0' is not a count, 1..1000000000"},
    {"hang=5s@after", "'@after' is no WHEN: use @N% (a share), @everyN, @afterN or @atTIME (e.g. @at30s)"},
    {"hang=5s@atnoon", "'noon' is not a time (e.g. 20ms, 1.5s)"},
    {"hang", "hang needs a value: hang=5s"},
    {"pace=10", "'10' is not a baud rate, 50..4000000"},
    {"pace=fast", "'fast' is not a baud rate, 50..4000000"},
    {"cut=x", "'x' is not a count of bytes, 0..65535"},
    {"noise=256", "'256' is not a byte, 0..255 or 0x00..0xff"},
};

TEST(FaultSpec, RefusedOnTheCommandLine)
{
    for (const Refusal &r : kRefusals) {
        const Outcome o = harness::run({harness::kHost, "--pty", "--fault", r.spec});
        EXPECT_EQ(o.status, 2) << r.spec;
        EXPECT_EQ(o.out, "") << r.spec;
        EXPECT_EQ(o.err, "quorvane-host: bad --fault '" + r.spec + "': " + r.why + "\n");
    }
}

// On --stdin the same specs start a fault, "fault off" ends them, and a bad one is
// ignored with the same words.
TEST(FaultSpec, StartedAndEndedOnStdin)
{
    HostProcess host({"--word", "2=253"});
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    LineEnd master(host.path);
    ASSERT_TRUE(master.isOpen());
    host.process->writeStdin("fault drop@5x\n");
    host.process->writeStdin("fault drop\n");
    EXPECT_EQ(host.nextLine(), "faults: drop");
    master.send(kRequest);
    EXPECT_EQ(host.nextLine(), kAsked + " dropped (fault drop)" + kWrites);
    EXPECT_EQ(master.line(kSilence), "");
    host.process->writeStdin("fault late=10ms\n");
    EXPECT_EQ(host.nextLine(), "faults: drop, late=10ms");
    host.process->writeStdin("fault off\n");
    EXPECT_EQ(host.nextLine(), "faults off");
    master.send(kRequest);
    EXPECT_EQ(master.line(kPatience), kReply);
    EXPECT_EQ(host.nextLine(), kAsked + kWrites);
    summary(host);
    EXPECT_EQ(host.process->stderrText(),
              "quorvane-host: ignored 'fault drop@5x': '@5x' is no WHEN: use @N% (a share), @everyN, @afterN or "
              "@atTIME (e.g. @at30s)\n");
}

// The same seed, the same faults on the same requests: the host's lines repeat; and
// among them both faulted replies and clean ones, so the share was drawn.
TEST(FaultSeed, SeededRunsRepeat)
{
    const auto runOnce = [](const std::string &seed) {
        HostProcess host = faultyHost({"garble@50%", "late=1..20ms@50%"}, seed);
        std::vector<std::string> seen;
        EXPECT_FALSE(host.path.empty()) << host.process->stderrText();
        LineEnd master(host.path);
        if (!master.isOpen())
            return seen;
        seen.push_back(host.startLines.back());
        for (int i = 0; i < 16; ++i) {
            master.send(kRequest);
            seen.push_back(host.nextLine());
            EXPECT_EQ(master.bytes(kReply.size(), kPatience).size(), kReply.size());
        }
        return seen;
    };
    const std::vector<std::string> first = runOnce("2024"), second = runOnce("2024");
    ASSERT_EQ(first.size(), 17u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], "faults: garble@50%, late=1..20ms@50% (seed 2024)");
    const auto count = [&](const std::string &what) {
        return std::count_if(first.begin(), first.end(), [&](const std::string &l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_GT(count("fault garble"), 0);
    EXPECT_GT(count("fault late"), 0);
    EXPECT_GT(count(kAsked + kWrites), 0) << "no reply left clean";
}

} // namespace
