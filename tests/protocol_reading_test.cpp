// The reading commands: each sets its mark, reads its register and answers with a
// reply of fixed length.

#include "support/driver_fixture.h"

using harness::DriverTest;
using harness::Exchange;
using namespace quorvane;

namespace {

struct Preset {
    std::map<int, int> words = {};
    std::map<int, int> bits = {};
};

struct ReadingCase {
    const char *name;
    QByteArray request;
    Preset preset;
    QByteArray reply;
    int mark;
};

// By name: GoogleTest would otherwise print the case's bytes, padding included, which
// Memcheck reports as read uninitialised.
void PrintTo(const ReadingCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReadingTest : public DriverTest, public ::testing::WithParamInterface<ReadingCase> {
protected:
    void apply(const Preset &p)
    {
        for (const auto &w : p.words)
            regs.setWord(w.first, w.second);
        for (const auto &b : p.bits)
            regs.bits()[b.first] = static_cast<std::uint8_t>(b.second);
    }
};

} // namespace

TEST_P(ReadingTest, AnswersFromTheRegisters)
{
    const ReadingCase &c = GetParam();
    apply(c.preset);
    const Exchange ex = send(c.request);
    EXPECT_EQ(ex.frameDone, 1);
    ASSERT_TRUE(ex.replied);
    EXPECT_EQ(ex.reply, c.reply);
    EXPECT_EQ(ex.length, c.reply.size());
    EXPECT_EQ(ex.bitChanges, (std::map<int, int>{{c.mark, 1}}));
    EXPECT_TRUE(ex.wordChanges.empty());
}

// Reading with the gate closed: no mark, no reply, for every command.
TEST_P(ReadingTest, ClosedGateIsSilent)
{
    const ReadingCase &c = GetParam();
    apply(c.preset);
    for (int gate : {0, 2, 255}) {
        regs.bits()[kGateBit] = static_cast<std::uint8_t>(gate);
        const Exchange ex = send(c.request);
        EXPECT_EQ(ex.frameDone, 1);
        EXPECT_FALSE(ex.replied) << "gate " << gate;
        EXPECT_TRUE(ex.bitChanges.empty()) << "gate " << gate;
    }
}

const Preset kAllAlarms = {{}, {{1, 1}, {2, 1}, {3, 1}, {6, 1}, {7, 1}, {8, 1}}};

INSTANTIATE_TEST_SUITE_P(Temperature, ReadingTest, ::testing::Values(
    ReadingCase{"Rtv", "RTV1\r\n", {{{2, 253}}}, "+25.3 C$\r\n", 22},
    ReadingCase{"RtvZero", "RTV1\r\n", {{{2, 0}}}, "+00.0 C$\r\n", 22},
    ReadingCase{"RtvNegative", "RTV1\r\n", {{{2, -5}}}, "-00.5 C$\r\n", 22},
    ReadingCase{"RtvLargestShown", "RTV1\r\n", {{{2, 999}}}, "+99.9 C$\r\n", 22},
    ReadingCase{"RtvThousandsDropped", "RTV1\r\n", {{{2, 1234}}}, "+23.4 C$\r\n", 22},
    ReadingCase{"RtvNegativeThousandsDropped", "RTV1\r\n", {{{2, -1000}}}, "-00.0 C$\r\n", 22},
    ReadingCase{"RtvLargest", "RTV1\r\n", {{{2, 32767}}}, "+76.7 C$\r\n", 22},
    ReadingCase{"RtvMostNegative", "RTV1\r\n", {{{2, -32768}}}, "-76.8 C$\r\n", 22},
    ReadingCase{"Rti", "RTI1\r\n", {{{0, -123}, {2, 555}}}, "-12.3 C$\r\n", 23},
    // "SET1" writes word 20; "RTS1" reads word 21.
    ReadingCase{"Rts", "RTS1\r\n", {{{20, 111}, {21, 456}}}, "+45.6 C$\r\n", 27}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(FlowAndPressure, ReadingTest, ::testing::Values(
    ReadingCase{"Flow", "RFV1\r\n", {{{6, 5}}}, "00.5 L/min$\r\n", 24},
    ReadingCase{"FlowZero", "RFV1\r\n", {{{6, 0}}}, "00.0 L/min$\r\n", 24},
    ReadingCase{"FlowThousandsDropped", "RFV1\r\n", {{{6, 1234}}}, "23.4 L/min$\r\n", 24},
    ReadingCase{"FlowReadUnsigned", "RFV1\r\n", {{{6, 65535}}}, "53.5 L/min$\r\n", 24},
    ReadingCase{"FlowTopBitSet", "RFV1\r\n", {{{6, 32768}}}, "76.8 L/min$\r\n", 24},
    ReadingCase{"Pressure", "RPV1\r\n", {{{4, 45}}}, "4.5 Bar$\r\n", 25},
    ReadingCase{"PressureHundredsDropped", "RPV1\r\n", {{{4, 123}}}, "2.3 Bar$\r\n", 25},
    ReadingCase{"PressureReadUnsigned", "RPV1\r\n", {{{4, 65535}}}, "3.5 Bar$\r\n", 25}),
    [](const auto &info) { return std::string(info.param.name); });

// Alarm code: position 2 carries bit 8 (1) and bit 6 (2), position 3 bit 7 (8),
// position 5 bit 2 (2), bit 3 (4) and bit 1 (8); sums are masked to 4 bits.
INSTANTIATE_TEST_SUITE_P(Alarms, ReadingTest, ::testing::Values(
    ReadingCase{"NoAlarm", "RAM1\r\n", {}, "AM0000$\r\n", 28},
    ReadingCase{"Bit1Alone", "RAM1\r\n", {{}, {{1, 1}}}, "AM0008$\r\n", 28},
    ReadingCase{"Bit2Alone", "RAM1\r\n", {{}, {{2, 1}}}, "AM0002$\r\n", 28},
    ReadingCase{"Bit3Alone", "RAM1\r\n", {{}, {{3, 1}}}, "AM0004$\r\n", 28},
    ReadingCase{"Bit6Alone", "RAM1\r\n", {{}, {{6, 1}}}, "AM2000$\r\n", 28},
    ReadingCase{"Bit7Alone", "RAM1\r\n", {{}, {{7, 1}}}, "AM0800$\r\n", 28},
    ReadingCase{"Bit8Alone", "RAM1\r\n", {{}, {{8, 1}}}, "AM1000$\r\n", 28},
    ReadingCase{"SecondGroupAndBit1", "RAM1\r\n", {{}, {{1, 1}, {6, 1}, {7, 1}, {8, 1}}}, "AM3808$\r\n", 28},
    ReadingCase{"FirstGroupGivesLetterE", "RAM1\r\n", {{}, {{1, 1}, {2, 1}, {3, 1}}}, "AM000E$\r\n", 28},
    ReadingCase{"Bits1And2GiveLetterA", "RAM1\r\n", {{}, {{1, 1}, {2, 1}}}, "AM000A$\r\n", 28},
    ReadingCase{"Bits1And3GiveLetterC", "RAM1\r\n", {{}, {{1, 1}, {3, 1}}}, "AM000C$\r\n", 28},
    ReadingCase{"AllAlarms", "RAM1\r\n", kAllAlarms, "AM380E$\r\n", 28},
    ReadingCase{"UnreportedBits", "RAM1\r\n", {{}, {{0, 1}, {4, 1}, {5, 1}, {9, 1}}}, "AM0000$\r\n", 28},
    // Bytes other than 0 and 1 go through the arithmetic as they are.
    ReadingCase{"ByteTwoAtBit7Masks", "RAM1\r\n", {{}, {{7, 2}}}, "AM0000$\r\n", 28},
    ReadingCase{"ByteThreeAtBit8", "RAM1\r\n", {{}, {{8, 3}}}, "AM3000$\r\n", 28},
    ReadingCase{"ByteEightAtBit6", "RAM1\r\n", {{}, {{6, 8}}}, "AM0000$\r\n", 28},
    ReadingCase{"Byte255AtBit2", "RAM1\r\n", {{}, {{2, 255}}}, "AM000E$\r\n", 28},
    ReadingCase{"StatusClear", "ERR1\r\n", {{}, {{0, 1}, {4, 1}, {5, 1}, {9, 1}}}, "$\r\n", 29},
    ReadingCase{"StatusAll", "ERR1\r\n", kAllAlarms, "!\r\n", 29},
    ReadingCase{"StatusBit1", "ERR1\r\n", {{}, {{1, 1}}}, "!\r\n", 29},
    ReadingCase{"StatusBit3", "ERR1\r\n", {{}, {{3, 1}}}, "!\r\n", 29},
    ReadingCase{"StatusBit6", "ERR1\r\n", {{}, {{6, 1}}}, "!\r\n", 29},
    ReadingCase{"StatusBit8", "ERR1\r\n", {{}, {{8, 1}}}, "!\r\n", 29},
    ReadingCase{"StatusByteTwoAtBit7", "ERR1\r\n", {{}, {{7, 2}}}, "!\r\n", 29},
    ReadingCase{"StatusByte128AtBit2", "ERR1\r\n", {{}, {{2, 128}}}, "!\r\n", 29}),
    [](const auto &info) { return std::string(info.param.name); });

// What "SET1" writes is not what "RTS1" reports.
TEST_F(DriverTest, SetValueAndRtsAreDifferentWords)
{
    regs.setWord(kRts1TemperatureWord, -77);
    ASSERT_TRUE(send("SET1 12.3\r\n").replied);
    EXPECT_EQ(regs.word(kSetValueWord), 123);
    EXPECT_EQ(send("RTS1\r\n").reply, QByteArray("-07.7 C$\r\n"));
}

// "STR1" and "STP1" also raise the marks of "RFV1" and "RPV1"; reading them after
// needs no change.
TEST_F(DriverTest, ControlMarksShareReadingBits)
{
    send("STR1\r\n");
    send("STP1\r\n");
    EXPECT_TRUE(send("RFV1\r\n").bitChanges.empty());
    EXPECT_TRUE(send("RPV1\r\n").bitChanges.empty());
}
