// The master's command table against its own decoding and against the built driver,
// with no line: every reply shape it decodes or refuses, every frame it builds, and a
// scan of the keywords the driver answers, so that a command the driver learns and the
// master does not is a failure here.

#include "support/host_library.h"
#include "tools/words/messages.h"
#include "tools/master/commands.h"

#include "interface/register_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using master::decode;
using master::request;

namespace {

std::string text(const QString &s)
{
    return s.toUtf8().toStdString();
}

// One reply as the master reads it; an empty `answer` means refused as unexpected.
struct DecodeCase {
    const char *keyword;
    const char *value;
    const char *reply;
    const char *answer;
};

const DecodeCase kDecodeCases[] = {
    {"RTV1", "", "+25.3 C$\r\n", "RTV1 temperature 25.3 °C"},
    {"RTI1", "", "-05.7 C$\r\n", "RTI1 temperature -5.7 °C"},
    {"RTS1", "", "+00.0 C$\r\n", "RTS1 temperature 0.0 °C"},
    {"RTS1", "", "-00.0 C$\r\n", "RTS1 temperature 0.0 °C"},
    {"RTV1", "", "+99.9 C$\r\n", "RTV1 temperature 99.9 °C"},
    {"RTV1", "", "25.3 C$\r\n", ""},      // no sign
    {"RTV1", "", "+25.3 C\r\n", ""},      // no '$'
    {"RTV1", "", "+25.3 C$\n", ""},       // LF only
    {"RTV1", "", "+25.3 C$\r\nX", ""},    // bytes after the end
    {"RTV1", "", "12.5 L/min$\r\n", ""},  // another command's reply
    {"RFV1", "", "12.5 L/min$\r\n", "RFV1 flow 12.5 L/min"},
    {"RFV1", "", "00.0 L/min$\r\n", "RFV1 flow 0.0 L/min"},
    {"RFV1", "", "+12.5 L/min$\r\n", ""},
    {"RPV1", "", "2.3 Bar$\r\n", "RPV1 pressure 2.3 Bar"},
    {"RPV1", "", "12.3 Bar$\r\n", ""},
    // The code's bits, which are the alarm bytes only while those hold 0 or 1.
    {"RAM1", "", "AM0000$\r\n", "RAM1 alarm code AM0000: no alarm bit in the code"},
    {"RAM1", "", "AM0808$\r\n", "RAM1 alarm code AM0808: code bits for alarm 1, alarm 7"},
    {"RAM1", "", "AM380E$\r\n",
     "RAM1 alarm code AM380E: code bits for alarm 1, alarm 2, alarm 3, alarm 6, alarm 7, alarm 8"},
    // The first digit's 4 and 8 come from byte 6 or 8 above 1 (byte 8 = 4, 6 = 4).
    {"RAM1", "", "AM4000$\r\n", "RAM1 alarm code AM4000: no alarm bit in the code; 4 in the first digit: alarm byte 6 or 8 is above 1"},
    {"RAM1", "", "AMF800$\r\n",
     "RAM1 alarm code AMF800: code bits for alarm 6, alarm 7, alarm 8; C in the first digit: alarm byte 6 or 8 is above 1"},
    // No bytes give these: y is 0 or 8, z even, the fourth character 0.
    {"RAM1", "", "AM0400$\r\n", ""},
    {"RAM1", "", "AM0001$\r\n", ""},
    {"RAM1", "", "AM0010$\r\n", ""},
    {"RAM1", "", "AM0a00$\r\n", ""},  // hex digits are upper case
    {"ERR1", "", "!\r\n", "ERR1 status ! (an alarm is set)"},
    {"ERR1", "", "$\r\n", "ERR1 status $ (no alarm)"},
    {"ERR1", "", "?\r\n", ""},
    {"STR1", "", "$\r\n", "STR1 acknowledged"},
    {"STP1", "", "!\r\n", ""},
    {"SET1", "-25.0", "$\r\n", "SET1 -25.0 acknowledged"},
    {"SET1", "7", "$ \r\n", ""},
};

void PrintTo(const DecodeCase &c, std::ostream *out)
{
    *out << c.keyword << ' ' << c.value << " <- \"" << harness::printable(QByteArray(c.reply)) << '"';
}

class MasterDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MasterDecode, AnswerOrRefusal)
{
    const DecodeCase &c = GetParam();
    const master::Request r = request(c.keyword, QString::fromUtf8(c.value));
    EXPECT_EQ(text(decode(r, QByteArray(c.reply))), c.answer) << c.keyword << " \"" << c.reply << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, MasterDecode, ::testing::ValuesIn(kDecodeCases));

TEST(MasterDecode, RawRepliesAreShownEscaped)
{
    const master::Request r = master::rawRequest("XYZ1\\r\\n");
    EXPECT_EQ(r.frame, QByteArray("XYZ1\r\n"));
    EXPECT_EQ(text(decode(r, QByteArray("a\"b\x01\r\n"))), "XYZ1\\r\\n reply \"a\\\"b\\x01\\r\\n\"");
}

// The frames the master sends, and the values it refuses before sending anything.
struct FrameCase {
    const char *keyword;
    const char *value;
    const char *frame;  // nullptr: refused, `refusal` names why
    const char *refusal;
};

const FrameCase kFrameCases[] = {
    {"RTV1", "", "RTV1\r\n", nullptr},
    {"ERR1", "", "ERR1\r\n", nullptr},
    {"SET1", "-25.0", "SET1 -25.0\r\n", nullptr},
    {"SET1", "25", "SET1 25.0\r\n", nullptr},
    {"SET1", "+5.5", "SET1 05.5\r\n", nullptr},
    {"SET1", "-0", "SET1 -00.0\r\n", nullptr},
    {"SET1", "99.9", "SET1 99.9\r\n", nullptr},
    {"SET1", "-99.9", "SET1 -99.9\r\n", nullptr},
    {"SET1", "100", nullptr, "SET1 value '100' is beyond the frame's range -99.9..99.9"},
    {"SET1", "1.25", nullptr, "SET1 value '1.25' has more than one decimal"},
    {"SET1", "1e2", nullptr, "SET1 value '1e2' is not a number"},
    {"SET1", "", nullptr, "SET1 needs a value, e.g. SET1 -25.0"},
    {"RTV1", "3", nullptr, "RTV1 takes no value"},
    {"rtv1", "", nullptr, "unknown command 'rtv1': keywords are upper case (RTV1)"},
    {"Set1", "5", nullptr, "unknown command 'Set1': keywords are upper case (SET1)"},
    {"xyz1", "", nullptr, "unknown command 'xyz1' (send other bytes with --raw)"},
};

void PrintTo(const FrameCase &c, std::ostream *out)
{
    *out << c.keyword << " '" << c.value << "'";
}

class MasterFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(MasterFrames, BuiltOrRefused)
{
    const FrameCase &c = GetParam();
    try {
        const master::Request r = request(c.keyword, QString::fromUtf8(c.value));
        ASSERT_NE(c.frame, nullptr) << "accepted: " << r.frame.constData();
        EXPECT_EQ(r.frame, QByteArray(c.frame));
    } catch (const tools::Fault &fault) {
        ASSERT_EQ(c.frame, nullptr) << "refused: " << text(fault.message);
        EXPECT_EQ(text(fault.message), c.refusal);
        EXPECT_EQ(fault.status, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MasterFrames, ::testing::ValuesIn(kFrameCases));

TEST(MasterCommands, PollCyclesThroughTheReadingCommandsInTableOrder)
{
    std::vector<std::string> expected;
    for (const master::Command &c : master::commands()) {
        if (c.reading)
            expected.push_back(std::string(c.keyword) + "\r\n");
    }
    std::vector<std::string> frames;
    for (const master::Request &r : master::readingRequests())
        frames.push_back(r.frame.toStdString());
    EXPECT_EQ(frames, expected);
    EXPECT_FALSE(frames.empty());
}

// Registers the driver reads, preset so that every reading command has a value to
// report, and the gate open.
void preset(harness::Registers &regs)
{
    regs.setWord(quorvane::kRtv1TemperatureWord, 253);
    regs.setWord(quorvane::kRti1TemperatureWord, -57);
    regs.setWord(quorvane::kRts1TemperatureWord, 420);
    regs.setWord(quorvane::kRfv1FlowWord, 125);
    regs.setWord(quorvane::kRpv1PressureWord, 23);
    regs.bits()[quorvane::kAlarm1Bit] = 1;
    regs.bits()[quorvane::kAlarm7Bit] = 1;
    regs.bits()[quorvane::kGateBit] = 1;
}

// Every command of the table, sent to the built driver as the master frames it: the
// driver answers, the answer decodes, and a reading command is one whose answer is a
// reading, not the bare acknowledgement.
TEST(MasterAgainstDriver, EveryCommandIsAnsweredAndItsAnswerDecodes)
{
    harness::Library &lib = harness::sharedLibrary();
    ASSERT_TRUE(lib.loaded()) << lib.error();
    for (const master::Command &c : master::commands()) {
        harness::Registers regs;
        preset(regs);
        lib.api.FlashLocalRegister(regs.bits(), regs.words(), harness::Registers::kWordCount);
        const master::Request r = request(c.keyword, c.valueRange ? "-12.5" : "");
        const harness::Exchange ex = harness::exchange(lib, regs, r.frame);
        EXPECT_TRUE(ex.violations.empty()) << c.keyword << ": " << ex.violations.front();
        ASSERT_TRUE(ex.replied) << c.keyword << " got no reply";
        EXPECT_FALSE(decode(r, ex.reply).isEmpty()) << c.keyword << " reply \"" << harness::printable(ex.reply) << '"';
        EXPECT_EQ(c.reading, ex.reply != "$\r\n") << c.keyword << " reply \"" << harness::printable(ex.reply) << '"';
    }
}

// Alarm bytes other than 0 and 1, through the built driver: RAM1 weighs each byte and
// keeps four bits of each sum, ERR1 counts any byte that is not 0; the master's answers
// say what the code holds and no more.
struct AlarmBytes {
    std::vector<std::pair<int, int>> bytes;  // (bit index, value); the others 0
    const char *ram1;
    const char *err1;
};
const AlarmBytes kAlarmBytes[] = {
    {{}, "RAM1 alarm code AM0000: no alarm bit in the code", "ERR1 status $ (no alarm)"},
    {{{quorvane::kAlarm7Bit, 2}}, "RAM1 alarm code AM0000: no alarm bit in the code", "ERR1 status ! (an alarm is set)"},
    {{{quorvane::kAlarm7Bit, 3}}, "RAM1 alarm code AM0800: code bits for alarm 7", "ERR1 status ! (an alarm is set)"},
    {{{quorvane::kAlarm8Bit, 2}}, "RAM1 alarm code AM2000: code bits for alarm 6", "ERR1 status ! (an alarm is set)"},
    {{{quorvane::kAlarm8Bit, 4}},
     "RAM1 alarm code AM4000: no alarm bit in the code; 4 in the first digit: alarm byte 6 or 8 is above 1",
     "ERR1 status ! (an alarm is set)"},
    {{{quorvane::kAlarm6Bit, 255}},
     "RAM1 alarm code AME000: code bits for alarm 6; C in the first digit: alarm byte 6 or 8 is above 1",
     "ERR1 status ! (an alarm is set)"},
    {{{quorvane::kAlarm2Bit, 2}}, "RAM1 alarm code AM0004: code bits for alarm 3", "ERR1 status ! (an alarm is set)"},
    {{{quorvane::kAlarm1Bit, 2}, {quorvane::kAlarm3Bit, 4}}, "RAM1 alarm code AM0000: no alarm bit in the code",
     "ERR1 status ! (an alarm is set)"},
};

TEST(MasterAgainstDriver, AlarmBytesOtherThanZeroAndOne)
{
    harness::Library &lib = harness::sharedLibrary();
    ASSERT_TRUE(lib.loaded()) << lib.error();
    for (const AlarmBytes &c : kAlarmBytes) {
        harness::Registers regs;
        regs.bits()[quorvane::kGateBit] = 1;
        for (const auto &b : c.bytes)
            regs.bits()[b.first] = quint8(b.second);
        lib.api.FlashLocalRegister(regs.bits(), regs.words(), harness::Registers::kWordCount);
        for (const char *keyword : {"RAM1", "ERR1"}) {
            const master::Request r = request(keyword, "");
            const harness::Exchange ex = harness::exchange(lib, regs, r.frame);
            ASSERT_TRUE(ex.replied) << keyword << " got no reply";
            EXPECT_EQ(text(decode(r, ex.reply)), keyword == std::string("RAM1") ? c.ram1 : c.err1)
                << "reply \"" << harness::printable(ex.reply) << '"';
        }
    }
}

// Every keyword of three capitals and a digit, in frames of 6 to 14 bytes (CR LF
// included) with a positive and a negative value field: the driver answers, or writes
// a register for, only keywords the master knows.
TEST(MasterAgainstDriver, TheDriverAnswersNoKeywordTheMasterLacks)
{
    harness::Library &lib = harness::sharedLibrary();
    ASSERT_TRUE(lib.loaded()) << lib.error();
    std::set<std::string> known;
    for (const master::Command &c : master::commands())
        known.insert(c.keyword);

    harness::Registers regs;
    preset(regs);
    lib.api.FlashLocalRegister(regs.bits(), regs.words(), harness::Registers::kWordCount);
    harness::Registers before;
    preset(before);
    const std::size_t bitBytes = harness::Registers::kBitCount, wordBytes = harness::Registers::kWordCount * 2;
    const char *const fields[] = {" 12.3456", " -12.345"};
    std::set<std::string> answered;
    for (int size = 6; size <= 14; ++size) {
        for (const char *field : fields) {
            QByteArray frame(size, ' ');
            std::memcpy(frame.data() + 4, field, std::size_t(size - 6));
            frame[size - 2] = '\r';
            frame[size - 1] = '\n';
            char *k = frame.data();
            for (char a = 'A'; a <= 'Z'; ++a) {
                for (char b = 'A'; b <= 'Z'; ++b) {
                    for (char c = 'A'; c <= 'Z'; ++c) {
                        for (char d = '0'; d <= '9'; ++d) {
                            k[0] = a, k[1] = b, k[2] = c, k[3] = d;
                            lib.api.DataCom(&frame, size);
                            const bool replied = lib.api.ComCommunication() != nullptr;
                            if (!replied && std::memcmp(regs.bits(), before.bits(), bitBytes) == 0
                                && std::memcmp(regs.words(), before.words(), wordBytes) == 0)
                                continue;
                            answered.insert(std::string(k, 4));
                            std::memcpy(regs.bits(), before.bits(), bitBytes);
                            std::memcpy(regs.words(), before.words(), wordBytes);
                        }
                    }
                }
            }
        }
    }
    for (const std::string &keyword : answered)
        EXPECT_TRUE(known.count(keyword)) << "the driver answers " << keyword << ", which quorvane-master does not know";
    EXPECT_EQ(answered, known);
}

} // namespace
