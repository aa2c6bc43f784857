// The stand-in host and the master tool as separate processes over a real
// pseudo-terminal: every command answered byte for byte, the silent cases silent for
// the master's whole timeout, and each register write visible in the host's output.

#include "tool_support/child_process.h"
#include "tool_support/host_output.h"
#include "tool_support/host_process.h"
#include "tool_support/scratch_file.h"
#include "support/host_library.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

using harness::ChildProcess;
using harness::firstLine;
using harness::kHost;
using harness::kMaster;
using harness::lines;
using harness::Outcome;
using harness::ScratchFile;
using namespace std::string_literals;

namespace {

// How long a master waits where silence is expected: long enough that a reply the host
// did send would have arrived. Where a reply is expected it waits far longer, so that a
// loaded machine does not turn a late reply into a failure.
const std::string kSilenceMs = "300";
const std::string kReplyMs = "5000";

// Presets in the unit each reply names; the command line adds raw words and bits.
const char *const kPresetIni =
    "[words]\n"
    "rti1_temperature=-5.7\n"
    "rts1_temperature=42\n"
    "[bits]\n"
    "alarm_1=1\n"
    "alarm_6=1\n";

// A host on its own pseudo-terminal; its masters print what they sent and received.
class HostProcess : public harness::HostProcess {
public:
    explicit HostProcess(const std::vector<std::string> &options) : harness::HostProcess(options)
    {
        masterFlags = {"-v"};
    }
};

const char *const kNoCommand = "no reply (the driver has no command of this keyword and size)";
const char *const kGateZero = "no reply (gate closed: bit 100 = 0, not 1)";
const char *const kClosedNote = "closed: the driver answers no request until bit 100 is exactly 1";

struct ExchangeCase {
    std::vector<std::string> args;  // the master's command
    std::string frame;              // the request as sent, escaped
    std::string reply;              // the reply bytes, escaped; empty for silence
    std::string answer;             // the master's decoded line
    std::string writes;             // the registers the host saw written
    std::string silence = kNoCommand;  // the host's word for no reply
};

// Word 2 = 253, word 6 = 5, word 4 = 123, alarm bytes 1, 6, 7 and 8 set.
const ExchangeCase kExchanges[] = {
    {{"RTV1"}, "RTV1\\r\\n", "+25.3 C$\\r\\n", "RTV1 temperature 25.3 °C", "bit 22 RTV1 handled"},
    {{"RTI1"}, "RTI1\\r\\n", "-05.7 C$\\r\\n", "RTI1 temperature -5.7 °C", "bit 23 RTI1 handled"},
    {{"RTS1"}, "RTS1\\r\\n", "+42.0 C$\\r\\n", "RTS1 temperature 42.0 °C", "bit 27 RTS1 handled"},
    {{"RFV1"}, "RFV1\\r\\n", "00.5 L/min$\\r\\n", "RFV1 flow 0.5 L/min", "bit 24 RFV1 handled (also STR1)"},
    {{"RPV1"}, "RPV1\\r\\n", "2.3 Bar$\\r\\n", "RPV1 pressure 2.3 Bar", "bit 25 RPV1 handled (also STP1)"},
    {{"RAM1"}, "RAM1\\r\\n", "AM3808$\\r\\n",
     "RAM1 alarm code AM3808: code bits for alarm 1, alarm 6, alarm 7, alarm 8", "bit 28 RAM1 handled"},
    {{"ERR1"}, "ERR1\\r\\n", "!\\r\\n", "ERR1 status ! (an alarm is set)", "bit 29 ERR1 handled"},
    {{"STR1"}, "STR1\\r\\n", "$\\r\\n", "STR1 acknowledged",
     "bit 20 STR1 handled, bit 24 RFV1 handled (also STR1), bit 40 start request"},
    {{"STP1"}, "STP1\\r\\n", "$\\r\\n", "STP1 acknowledged",
     "bit 21 STP1 handled, bit 25 RPV1 handled (also STP1), bit 41 stop request"},
    // 12 bytes, digits at 6, 7 and 9; then 11 bytes, digits at 5, 6 and 8.
    {{"SET1", "-25.0"}, "SET1 -25.0\\r\\n", "$\\r\\n", "SET1 -25.0 acknowledged",
     "bit 26 SET1 handled, word 20 set value = -25.0"},
    {{"SET1", "7.5"}, "SET1 07.5\\r\\n", "$\\r\\n", "SET1 7.5 acknowledged",
     "bit 26 SET1 handled, word 20 set value = 7.5"},
    // An unknown keyword: a whole frame, no match, no reply, nothing written.
    {{"--raw", "XYZ1\\r\\n"}, "XYZ1\\r\\n", "", "XYZ1\\r\\n no reply within 300 ms", ""},
    // Lower case does not match either.
    {{"--raw", "rtv1\\r\\n"}, "rtv1\\r\\n", "", "rtv1\\r\\n no reply within 300 ms", ""},
    // Two requests in one write, as a master that does not wait for its reply sends
    // them: one call of the driver, which takes one frame per call.
    {{"--raw", "RTV1\\r\\nRTV1\\r\\n"}, "RTV1\\r\\nRTV1\\r\\n", "", "RTV1\\r\\nRTV1\\r\\n no reply within 300 ms", "",
     "no reply (2 requests in one call: the driver takes one frame per call, as under a real host, so a master "
     "must wait for each reply)"},
};

// The host's line for an exchange, after its time of day.
std::string hostLine(const ExchangeCase &c)
{
    std::string line = "\"" + c.frame + "\" -> " + (c.reply.empty() ? c.silence : "\"" + c.reply + "\"");
    return c.writes.empty() ? line : line + "  " + c.writes;
}

class HostEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(host.path.empty()) << host.process->stderrText(); }

    // One master run and the host's line for it, checked against `c`.
    void expectExchange(const ExchangeCase &c)
    {
        SCOPED_TRACE(c.frame);
        const Outcome r = host.master(c.args, c.reply.empty() ? kSilenceMs : kReplyMs);
        std::vector<std::string> expected = {"sent \"" + c.frame + "\""};
        if (!c.reply.empty())
            expected.push_back("received \"" + c.reply + "\"");
        expected.push_back(c.answer);
        EXPECT_EQ(lines(r.out), expected);
        EXPECT_EQ(r.status, c.reply.empty() ? 1 : 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(host.nextLine(), hostLine(c));
    }

    ScratchFile ini{kPresetIni};
    HostProcess host{{"--preset", ini.path(), "--word", "2=253", "--word", "6=5", "--word", "4=123",
                      "--bit", "7=1", "--bit", "alarm_8=1"}};
};

TEST_F(HostEndToEnd, EveryCommandAnsweredByteForByte)
{
    for (const auto &c : kExchanges)
        expectExchange(c);

    host.process->signal(SIGTERM);
    const int status = host.process->finish();
    EXPECT_EQ(status, 0) << host.process->stderrText();
    // The run's summary: 14 frames, 11 answered; the set value as last written.
    const auto summary = lines(host.process->pendingStdout());
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.front(), "stopped after 14 frames (11 answered, 3 silent), 0 dropped buffers");
    EXPECT_EQ(summary.back(), "written: word 20 set value = 7.5 (2 times)");
}

// The gate closed at run time silences every command and writes nothing, and each
// line says so; so does any other value than 1 in bit 100. Opened again, the same
// request is answered.
TEST_F(HostEndToEnd, ClosedGateIsSilent)
{
    host.process->writeStdin("gate closed\n");
    EXPECT_EQ(host.nextLine(), "set bit 100 responder gate = 0; "s + kClosedNote);
    for (const char *keyword : {"RTV1", "RAM1", "ERR1", "STR1", "STP1"}) {
        const std::string frame = std::string(keyword) + "\\r\\n";
        expectExchange({{keyword}, frame, "", std::string(keyword) + " no reply within 300 ms", "", kGateZero});
    }
    expectExchange({{"SET1", "-25.0"}, "SET1 -25.0\\r\\n", "", "SET1 -25.0 no reply within 300 ms", "", kGateZero});

    host.process->writeStdin("bit gate=2\n");
    EXPECT_EQ(host.nextLine(), "set bit 100 responder gate = 2; "s + kClosedNote);
    expectExchange({{"RTV1"}, "RTV1\\r\\n", "", "RTV1 no reply within 300 ms", "",
                    "no reply (gate closed: bit 100 = 2, not 1)"});
    // Another register changed meanwhile carries no note.
    host.process->writeStdin("word 2=253\n");
    EXPECT_EQ(host.nextLine(), "set word 2 RTV1 temperature = 25.3");

    host.process->writeStdin("gate open\n");
    EXPECT_EQ(host.nextLine(), "set bit 100 responder gate = 1");
    expectExchange(kExchanges[0]);
}

// Presets changed while running reach the next reply.
TEST_F(HostEndToEnd, RegistersChangedWhileRunning)
{
    host.process->writeStdin("word rtv1_temperature=-3.5\n");
    EXPECT_EQ(host.nextLine(), "set word 2 RTV1 temperature = -3.5");
    host.process->writeStdin("bit 6=0\n");
    EXPECT_EQ(host.nextLine(), "set bit 6 alarm 6 = 0");
    expectExchange({{"RTV1"}, "RTV1\\r\\n", "-03.5 C$\\r\\n", "RTV1 temperature -3.5 °C", "bit 22 RTV1 handled"});
    expectExchange({{"RAM1"}, "RAM1\\r\\n", "AM1808$\\r\\n",
                    "RAM1 alarm code AM1808: code bits for alarm 1, alarm 7, alarm 8", "bit 28 RAM1 handled"});
}

// A control line beyond any real one is dropped whole, with one line saying so; the
// next line is read as usual.
TEST_F(HostEndToEnd, OverlongControlLineIsDropped)
{
    host.process->writeStdin(std::string(5000, 'x') + "\ngate closed\n");
    EXPECT_EQ(host.nextLine(), "set bit 100 responder gate = 0; "s + kClosedNote);
    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->finish(), 0);
    EXPECT_EQ(host.process->stderrText(), "quorvane-host: ignored a line of standard input longer than 4096 bytes\n");
}

TEST_F(HostEndToEnd, PollCyclesThroughTheReadingCommands)
{
    const Outcome r = harness::run({kMaster, "--port", host.path, "--timeout", kReplyMs, "--poll", "0", "--cycles", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> cycle;
    for (int i = 0; i < 7; ++i)
        cycle.push_back(kExchanges[i].answer);
    std::vector<std::string> expected = cycle;
    expected.insert(expected.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(lines(r.out), expected);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(host.nextLine(), hostLine(kExchanges[i % 7]));
}

// --repeat: N requests one after the other, one summary line with the rate and the
// round trip (figures vary, their form does not), and N exchanges in the host.
TEST_F(HostEndToEnd, RepeatIsALoadTest)
{
    const Outcome r = harness::run({kMaster, "--port", host.path, "--timeout", "5000", "--repeat", "40", "RTV1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::regex summary("RTV1 x 40: 40 answered; [0-9]+\\.[0-9] replies/s; "
                             "round trip median [0-9]+\\.[0-9]{3} ms, p99 [0-9]+\\.[0-9]{3} ms\n");
    EXPECT_TRUE(std::regex_match(r.out, summary)) << r.out;
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(host.nextLine(), hostLine(kExchanges[0]));
}

// Bytes written straight to the terminal side: noise past 64 bytes without a frame
// end is dropped, and a frame sent in two pieces is gathered and answered. A line
// shows at most 64 characters of the bytes, cut between bytes, and counts them.
TEST_F(HostEndToEnd, GathersPiecesAndDropsNoise)
{
    const int fd = ::open(host.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string noise(70, 'x');
    ASSERT_EQ(::write(fd, noise.data(), noise.size()), ssize_t(noise.size()));
    EXPECT_EQ(host.nextLine(), "\"" + noise.substr(0, 64) + "... (70 bytes)\" dropped: 70 bytes without a frame end");
    // 64 bytes and a frame end: a whole frame, of no command. "\\r" fills the 64
    // characters; "\\n" would pass them.
    const std::string frame = std::string(62, 'x') + "\r\n";
    ASSERT_EQ(::write(fd, frame.data(), frame.size()), ssize_t(frame.size()));
    EXPECT_EQ(host.nextLine(), "\"" + std::string(62, 'x') + "\\r... (64 bytes)\" -> "s + kNoCommand);

    ASSERT_EQ(::write(fd, "RTV1\r", 5), 5);
    ASSERT_EQ(::write(fd, "\n", 1), 1);
    EXPECT_EQ(host.nextLine(), "\"RTV1\\r\\n\" -> \"+25.3 C$\\r\\n\"  bit 22 RTV1 handled");

    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reply.size() < 10 && std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        char chunk[32];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        reply.append(chunk, size_t(n));
    }
    ::close(fd);
    EXPECT_EQ(reply, "+25.3 C$\r\n");

    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->finish(), 0);
    EXPECT_EQ(firstLine(host.process->pendingStdout()),
              "stopped after 2 frames (1 answered, 1 silent), 1 dropped buffer");
}

// Started with --gate closed, the host says so, then answers nothing; --hex prints
// the bytes.
TEST(HostOptions, GateClosedFromTheStart)
{
    HostProcess host({"--gate", "closed", "--word", "2=253", "--hex"});
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    EXPECT_EQ(host.startLines.back(), "note: bit 100 responder gate = 0; "s + kClosedNote
                                          + " (--gate open, or 'gate open' with --stdin)");
    const Outcome r = host.master({"RTV1"}, kSilenceMs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.out).back(), "RTV1 no reply within 300 ms");
    EXPECT_EQ(host.nextLine(), "52 54 56 31 0d 0a -> "s + kGateZero);

    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->finish(), 0);
    EXPECT_EQ(firstLine(host.process->pendingStdout()),
              "stopped after 1 frame (0 answered, 1 silent), 0 dropped buffers");
}

// The start-up note, from wherever the gate was set: every value but 1 is closed, and
// the last setting counts (the preset file, then --bit, then --gate).
struct GateStart {
    const char *name;
    std::vector<std::string> options;  // "@" is a preset file setting gate=0
    int gate;                          // the note's value; 1 for no note
};
const GateStart kGateStarts[] = {
    {"default", {}, 1},
    {"gate_closed", {"--gate", "closed"}, 0},
    {"bit_index_two", {"--bit", "100=2"}, 2},
    {"bit_name_two", {"--bit", "gate=2"}, 2},
    {"preset_file", {"--preset", "@"}, 0},
    {"preset_file_then_bit", {"--preset", "@", "--bit", "gate=1"}, 1},
    {"bit_then_gate_open", {"--bit", "gate=255", "--gate", "open"}, 1},
};

class HostGateStart : public ::testing::TestWithParam<GateStart> {};

TEST_P(HostGateStart, NotedWhenNotOne)
{
    ScratchFile ini("[bits]\ngate=0\n");
    std::vector<std::string> options = GetParam().options;
    for (auto &o : options)
        o = o == "@" ? ini.path() : o;
    HostProcess host(options);
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    std::vector<std::string> expected = {"library " + harness::libraryPath()};
    if (GetParam().gate != 1)
        expected.push_back("note: bit 100 responder gate = " + std::to_string(GetParam().gate) + "; " + kClosedNote
                           + " (--gate open, or 'gate open' with --stdin)");
    EXPECT_EQ(host.startLines, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, HostGateStart, ::testing::ValuesIn(kGateStarts),
                         [](const auto &info) { return std::string(info.param.name); });

// Terminal programs send CR for Enter and a byte per key; miniterm's Enter on an empty
// line is CR LF alone; a stall can leave the tail of a request. Each step's bytes are
// written straight to the terminal side, then the host's lines they bring are waited
// for, the note that a moment's quiet brings among them. Where a test goes on without
// waiting for that quiet, the note may come or not (kMaybeNote), and the case counts the
// notes of the whole run instead.
struct Keys {
    std::string bytes;
    std::vector<std::string> lines;  // the host's lines these bytes bring, in order
    int afterMs = 0;                 // written this long after the step before it ended
    bool confirm = false;            // then a control line, whose confirmation shows the host has read them
};
struct TerminalKeys {
    const char *name;
    std::vector<std::string> options;
    std::vector<Keys> steps;
    int notes;            // the notes of the run
    std::string summary;  // the host's first line at stop
};
const std::string kCrNote =
    "a CR without LF: requests end in CR LF (picocom --omap crcrlf; pyserial's miniterm sends CR LF by default; "
    "in minicom, screen or cu press Ctrl-J after Enter; see \"Terminals\" in tools/README.md)";
const std::string kLfNote =
    "an LF without CR: requests end in CR LF (picocom --omap crcrlf, not crlf; miniterm --eol CRLF, its default; "
    "printf 'RTV1\\r\\n' rather than echo; see \"Terminals\" in tools/README.md)";
// The note, or its short line once the note has been said; or no line.
const std::string kMaybeNote = "(the note, or no line)";
const std::string kWaits = " waits: a CR without LF (requests end in CR LF; Ctrl-J sends the LF)";
std::string waits(const std::string &escaped)
{
    return '"' + escaped + '"' + kWaits;
}
bool isNote(const std::string &line)
{
    return line == kCrNote || (line.size() > kWaits.size() && line.compare(line.size() - kWaits.size(), kWaits.size(), kWaits) == 0);
}
const std::string kRtv1Answered = "\"RTV1\\r\\n\" -> \"+25.3 C$\\r\\n\"  bit 22 RTV1 handled";
std::string loneCrDropped(const std::string &escaped)
{
    return '"' + escaped + "\" dropped: a CR not followed by LF (requests end in CR LF)";
}
std::string loneLfDropped(const std::string &escaped)
{
    return '"' + escaped + "\" dropped: an LF without a CR before it (requests end in CR LF)";
}
std::string erased(const std::string &escaped, const std::string &code)
{
    return '"' + escaped + "\" dropped: the terminal sent Backspace (0x" + code
           + ") as a byte: a request cannot be edited; type it again";
}
std::string noFrameDropped(const std::string &escaped)
{
    return '"' + escaped + "\" dropped: it ends in CR LF, but the driver took no frame";
}
std::string stopped(int frames, int dropped)
{
    return "stopped after " + std::to_string(frames) + (frames == 1 ? " frame (" : " frames (") + std::to_string(frames)
           + " answered, 0 silent), " + std::to_string(dropped) + (dropped == 1 ? " dropped buffer" : " dropped buffers");
}
const TerminalKeys kTerminalKeys[] = {
    // Enter as CR: the note with no further byte, the CR kept; the next byte drops it.
    {"lone_cr_then_quiet", {}, {{"RTV1\r", {kCrNote}}, {"RTV1\r\n", {loneCrDropped("RTV1\\r"), kRtv1Answered}}}, 1,
     stopped(1, 1)},
    {"cr_lf_alone_then_a_request", {}, {{"\r\n", {noFrameDropped("\\r\\n")}}, {"RTV1\r\n", {kRtv1Answered}}}, 0,
     stopped(1, 1)},
    {"stall_tail_then_a_request", {}, {{"I1\r\n", {noFrameDropped("I1\\r\\n")}}, {"RTV1\r\n", {kRtv1Answered}}}, 0,
     stopped(1, 1)},
    // Enter, then Ctrl-J a moment later, as in minicom and cu.
    {"cr_a_pause_then_lf", {}, {{"RTV1\r", {kCrNote}}, {"\n", {kRtv1Answered}}}, 1, stopped(1, 0)},
    {"split_across_writes",
     {},
     {{"RTV1\r", {kMaybeNote}, 0, true},
      {"\n", {kMaybeNote, kRtv1Answered}},
      {"RT", {}, 0, true},
      {"V1", {}, 0, true},
      {"\r\n", {kRtv1Answered}}},
     -1,
     stopped(2, 0)},
    {"typed_a_byte_at_a_time",
     {},
     {{"R", {}}, {"T", {}, 500}, {"V", {}, 500}, {"1", {}, 500}, {"\r", {}, 500}, {"\n", {kMaybeNote, kRtv1Answered}, 500}},
     -1,
     stopped(1, 0)},
    // A later offender gets the note again (here after a second); within the minute
    // it does not.
    {"second_offender_later",
     {"--cr-note-every", "1"},
     {{"RTV1\r", {kCrNote}}, {"\n", {kRtv1Answered}}, {"RTV1\r", {kCrNote}, 1000}, {"\n", {kRtv1Answered}}},
     2,
     stopped(2, 0)},
    {"second_offender_within_the_minute",
     {},
     {{"RTV1\rRTV1\r\n", {kCrNote, loneCrDropped("RTV1\\r"), kRtv1Answered}},
      {"RTV1\rRTV1\r\n", {loneCrDropped("RTV1\\r"), kRtv1Answered}}},
     1,
     stopped(2, 2)},
    {"enter_sends_cr",
     {},
     {{"RTV1\r", {kMaybeNote}, 0, true},
      {"RTV1\r", {kMaybeNote, loneCrDropped("RTV1\\r")}, 0, true},
      {"\n", {kMaybeNote, kRtv1Answered}},
      {"RTV1\rX\r\n", {loneCrDropped("RTV1\\r"), noFrameDropped("X\\r\\n")}},
      {"RTV1\r\n", {kRtv1Answered}}},
     1,
     stopped(2, 3)},
    // Once the note has been said, a CR the quiet finds last gets the short line, each
    // time.
    {"short_line_after_the_note",
     {},
     {{"RTV1\r", {kCrNote}}, {"\n", {kRtv1Answered}}, {"RTV1\r", {waits("RTV1\\r")}}, {"\n", {kRtv1Answered}},
      {"RTV1\r", {waits("RTV1\\r")}}, {"\n", {kRtv1Answered}}},
     1,
     stopped(3, 0)},
    // Enter as LF alone (picocom --omap crlf, miniterm --eol LF, echo): dropped at once
    // with the note on LF, and the request after it answered.
    {"lf_alone_then_a_request", {}, {{"RTV1\n", {kLfNote, loneLfDropped("RTV1\\n")}}, {"RTV1\r\n", {kRtv1Answered}}},
     0, stopped(1, 1)},
    {"lf_only_requests_before_a_proper_one", {},
     {{"RTV1\nRTV1\nRTV1\r\n", {kLfNote, loneLfDropped("RTV1\\nRTV1\\n"), kRtv1Answered}}}, 0, stopped(1, 1)},
    {"stray_lf_before_a_request", {}, {{"\nRTV1\r\n", {kLfNote, loneLfDropped("\\n"), kRtv1Answered}}}, 0,
     stopped(1, 1)},
    // Backspace as DEL (picocom, screen, cu) and as BS (minicom, miniterm).
    {"del_in_a_request", {},
     {{"RTX\x7f" "V1\r\n", {erased("RTX\\x7f", "7f"), noFrameDropped("V1\\r\\n")}}, {"RTV1\r\n", {kRtv1Answered}}},
     0, stopped(1, 2)},
    {"backspace_in_a_request", {},
     {{"R", {}}, {"T", {}}, {"X", {}}, {"\b", {erased("RTX\\x08", "08")}}, {"RTV1\r\n", {kRtv1Answered}}}, 0,
     stopped(1, 1)},
    {"cr_last_when_dropped",
     {},
     {{std::string(69, 'x') + "\r",
       {kCrNote, "\"" + std::string(64, 'x') + "... (70 bytes)\" dropped: 70 bytes without a frame end"}}},
     1,
     stopped(0, 1)},
};

class HostTerminalKeys : public ::testing::TestWithParam<TerminalKeys> {};

TEST_P(HostTerminalKeys, GatheredAndExplained)
{
    std::vector<std::string> options = {"--word", "2=253"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    HostProcess host(options);
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    const int fd = ::open(host.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string confirmation = "set word 10 (unmapped) = 1";
    int notes = 0;
    auto ended = std::chrono::steady_clock::now();
    for (const Keys &keys : GetParam().steps) {
        std::this_thread::sleep_until(ended + std::chrono::milliseconds(keys.afterMs));
        ASSERT_EQ(::write(fd, keys.bytes.data(), keys.bytes.size()), ssize_t(keys.bytes.size()));
        if (keys.confirm)
            host.process->writeStdin("word 10=1\n");
        bool confirmed = !keys.confirm;
        size_t next = 0;
        const auto awaited = [&] {
            return std::count_if(keys.lines.begin() + next, keys.lines.end(), [](const auto &l) { return l != kMaybeNote; });
        };
        while (awaited() > 0 || !confirmed) {
            const std::string line = host.nextLine();
            ASSERT_NE(line[0], '(') << line << " after " << harness::printable(QByteArray::fromStdString(keys.bytes));
            notes += line == kCrNote;  // the full note only
            if (line == confirmation) {
                confirmed = true;
                continue;
            }
            if (next < keys.lines.size() && keys.lines[next] == kMaybeNote) {
                ++next;  // the note came, or this line is the one after it
                if (isNote(line))
                    continue;
            }
            ASSERT_LT(next, keys.lines.size()) << "unexpected " << line;
            EXPECT_EQ(line, keys.lines[next]);
            ++next;
        }
        ended = std::chrono::steady_clock::now();
    }
    ::close(fd);
    if (GetParam().notes >= 0) {
        EXPECT_EQ(notes, GetParam().notes);
    }
    host.process->signal(SIGTERM);
    EXPECT_EQ(host.process->finish(), 0);
    EXPECT_EQ(firstLine(host.process->pendingStdout()), GetParam().summary) << host.process->pendingStdout();
}

INSTANTIATE_TEST_SUITE_P(Table, HostTerminalKeys, ::testing::ValuesIn(kTerminalKeys),
                         [](const auto &info) { return std::string(info.param.name); });

// --keep-marks leaves the marks set: a second request changes nothing the host can see.
TEST(HostOptions, KeepMarks)
{
    HostProcess host({"--keep-marks"});
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    EXPECT_EQ(host.master({"STR1"}).status, 0);
    EXPECT_EQ(host.nextLine(),
              "\"STR1\\r\\n\" -> \"$\\r\\n\"  bit 20 STR1 handled, bit 24 RFV1 handled (also STR1), bit 40 start request");
    EXPECT_EQ(host.master({"STR1"}).status, 0);
    EXPECT_EQ(host.nextLine(), "\"STR1\\r\\n\" -> \"$\\r\\n\"");
}

// A port another program holds: the second host and the master refuse it, and the
// first host keeps serving.
TEST(HostOptions, BusyPortIsRefused)
{
    HostProcess owner({});
    ASSERT_FALSE(owner.path.empty()) << owner.process->stderrText();
    ChildProcess holder({kHost, "--port", owner.path, "--library", harness::libraryPath()});
    ASSERT_FALSE(harness::listeningPath(holder).empty()) << holder.stderrText();

    for (const std::string &tool : {kHost, kMaster}) {
        std::vector<std::string> argv = {tool, "--port", owner.path};
        if (tool == kMaster)
            argv.push_back("RTV1");
        const Outcome r = harness::run(argv);
        EXPECT_EQ(r.status, 2) << tool;
        EXPECT_EQ(r.out, "") << tool;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(": cannot open " + owner.path + ": busy or not permitted"), std::string::npos) << r.err;
    }

    holder.signal(SIGINT);
    EXPECT_EQ(holder.finish(), 0) << holder.stderrText();
    EXPECT_EQ(firstLine(holder.pendingStdout()), "stopped after 0 frames (0 answered, 0 silent), 0 dropped buffers");
}

// A program whose standard streams are a terminal of the test's own, the program's
// controlling terminal: what the user sees, and the keys the user presses.
class TerminalProcess {
public:
    explicit TerminalProcess(const std::vector<std::string> &argv)
    {
        control_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (control_ < 0 || ::grantpt(control_) != 0 || ::unlockpt(control_) != 0)
            return;
        const std::string terminal = ::ptsname(control_);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int fd = ::open(terminal.c_str(), O_RDWR);
            if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0)
                ::_exit(126);
            for (int to : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::dup2(fd, to);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~TerminalProcess()
    {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (control_ >= 0)
            ::close(control_);
    }

    bool started() const { return pid_ > 0; }

    // Reads until the screen holds `text`, or to the end when `text` is empty; false
    // when the deadline passes first.
    bool readUntil(const std::string &text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text.empty() || screen.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p = {control_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return false;
            char chunk[256];
            const ssize_t n = ::read(control_, chunk, sizeof chunk);
            if (n <= 0)  // EIO once the program and its terminal are gone
                return text.empty();
            screen.append(chunk, size_t(n));
        }
        return true;
    }

    void press(const std::string &keys) { ASSERT_EQ(::write(control_, keys.data(), keys.size()), ssize_t(keys.size())); }

    int finish()
    {
        int raw = 0;
        if (::waitpid(pid_, &raw, 0) != pid_)
            return -1;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }

    std::string screen;  // what the terminal shows, echoes included

private:
    int control_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
};

// Ctrl-C on a terminal: the terminal echoes "^C" after the last line and the program
// stops cleanly; its next output, or the shell's prompt, starts a line of its own.
// On a pipe the same stop adds nothing.
TEST(HostOptions, InterruptOnATerminalEndsTheLine)
{
    HostProcess host({});
    ASSERT_FALSE(host.path.empty()) << host.process->stderrText();
    const std::string lastOfCycle = "ERR1 status $ (no alarm)\r\n";

    TerminalProcess master({kMaster, "--port", host.path, "--timeout", kReplyMs, "--poll", "600"});
    ASSERT_TRUE(master.started());
    ASSERT_TRUE(master.readUntil(lastOfCycle)) << master.screen;
    master.press("\x03");
    EXPECT_TRUE(master.readUntil("")) << master.screen;
    EXPECT_EQ(master.finish(), 0) << master.screen;
    EXPECT_EQ(master.screen.substr(master.screen.find(lastOfCycle) + lastOfCycle.size()), "^C\r\n");

    TerminalProcess second({kHost, "--pty", "--library", harness::libraryPath()});
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.readUntil("listening on ")) << second.screen;
    ASSERT_TRUE(second.readUntil("\r\n")) << second.screen;
    second.press("\x03");
    EXPECT_TRUE(second.readUntil("")) << second.screen;
    EXPECT_EQ(second.finish(), 0) << second.screen;
    const std::string tail = "\r\n^C\r\nstopped after 0 frames (0 answered, 0 silent), 0 dropped buffers\r\n";
    ASSERT_GE(second.screen.size(), tail.size()) << second.screen;
    EXPECT_EQ(second.screen.substr(second.screen.size() - tail.size()), tail);

    ChildProcess piped({kMaster, "--port", host.path, "--timeout", kReplyMs, "--poll", "600"});
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(piped.readLine()) << piped.stderrText();
    piped.signal(SIGINT);
    EXPECT_EQ(piped.finish(), 0);
    EXPECT_EQ(piped.pendingStdout(), "");
}

} // namespace
