// Frame completion, the reply queue, the gate, dispatch by shape and keyword, and the
// control commands "STR1", "STP1" and "SET1".

#include "support/driver_fixture.h"

#include <climits>
#include <cstdlib>
#include <cstring>

using harness::DriverTest;
using harness::Exchange;
using namespace quorvane;

namespace {

QByteArray bytes(const char *text, int size)
{
    return QByteArray(text, size);
}

const QByteArray kAck("$\r\n");

} // namespace

// The completion rule: more than five counted bytes, the last two CR LF, and never a
// count beyond the bytes given. A complete frame always reports frameDone 1, even
// when nothing answers it.
struct CompletionCase {
    const char *name;
    QByteArray received;
    int count;
    int frameDone;
    bool replied;
};

// Cases print by name: GoogleTest would otherwise print their bytes, padding
// included, which Memcheck reports as read uninitialised.
void PrintTo(const CompletionCase &c, std::ostream *out)
{
    *out << c.name;
}

class CompletionTest : public DriverTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletionTest, FrameDoneFollowsTheRule)
{
    const CompletionCase &c = GetParam();
    const Exchange ex = send(c.received, c.count);
    EXPECT_EQ(ex.frameDone, c.frameDone);
    EXPECT_EQ(ex.replied, c.replied);
    if (!c.replied) {
        EXPECT_TRUE(ex.bitChanges.empty());
        EXPECT_TRUE(ex.wordChanges.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, CompletionTest, ::testing::Values(
    CompletionCase{"Complete", "STR1\r\n", 6, 1, true},
    CompletionCase{"FiveBytesEndingInCR", "ERR1\r", 5, 0, false},
    CompletionCase{"FiveOfSixCounted", "STR1\r\n", 5, 0, false},
    CompletionCase{"CrLfSwapped", "STR1\n\r", 6, 0, false},
    CompletionCase{"OnlyCrLf", "\r\n", 2, 0, false},
    CompletionCase{"NoLineEnd", "STR1xx", 6, 0, false},
    CompletionCase{"ZeroCount", "STR1\r\n", 0, 0, false},
    CompletionCase{"NegativeCount", "STR1\r\n", -1, 0, false},
    CompletionCase{"MostNegativeCount", "STR1\r\n", INT_MIN, 0, false},
    CompletionCase{"CountPastTheArray", "STR1\r\n", 7, 0, false},
    CompletionCase{"HugeCount", "STR1\r\n", INT_MAX, 0, false},
    // Complete by count, but the array's size fits no frame shape.
    CompletionCase{"SizeSevenCountSix", bytes("STR1\r\n\0", 7), 6, 1, false},
    CompletionCase{"CountSixInsideLongerArray", "STR1\r\nSTP1", 6, 1, false},
    CompletionCase{"UnknownKeyword", "ABC1\r\n", 6, 1, false},
    CompletionCase{"Empty", QByteArray(), 0, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriverTest, NullByteArrayIsNotAFrame)
{
    auto *result = static_cast<const unsigned char *>(lib.api.DataCom(nullptr, 6));
    EXPECT_EQ(result[20], 0);
    EXPECT_EQ(lib.api.ComCommunication(), nullptr);
}

TEST_F(DriverTest, DataComAlwaysReturnsTheSameRecord)
{
    const QByteArray request("STR1\r\n");
    void *first = lib.api.DataCom(&request, 6);
    QByteArray partial("ST");
    EXPECT_EQ(lib.api.DataCom(&partial, 2), first);
    EXPECT_EQ(lib.api.DataCom(nullptr, 0), first);
}

// Whatever a call carries, it first empties the queue: a reply never outlives the
// next DataCom call.
TEST_F(DriverTest, EveryCallEmptiesTheQueue)
{
    const QByteArray followUps[] = {
        QByteArray("ST"),           // incomplete
        QByteArray("XYZ1\r\n"),     // complete, no command
        QByteArray("STR1\r\n"),     // complete, closed gate (set below)
    };
    for (const QByteArray &next : followUps) {
        SCOPED_TRACE(harness::printable(next));
        regs.bits()[kGateBit] = 1;
        ASSERT_TRUE(send("STP1\r\n").replied);
        if (next == "STR1\r\n")
            regs.bits()[kGateBit] = 0;
        const Exchange ex = send(next);
        EXPECT_FALSE(ex.replied);
    }
}

TEST_F(DriverTest, QueuedReplyStaysAtOneAddressUntilTheNextCall)
{
    QByteArray request("STR1\r\n");
    lib.api.DataCom(&request, request.size());
    void *first = lib.api.ComCommunication();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lib.api.ComCommunication(), first);
    const auto *frame = static_cast<const FrameRecord *>(first);
    EXPECT_EQ(frame->data, kAck);
}

// Bytes the host copied out of a reply are its own: later replies do not touch them.
TEST_F(DriverTest, HostCopyOfReplySurvivesLaterReplies)
{
    send("STR1\r\n");
    const QByteArray kept = static_cast<FrameRecord *>(lib.api.ComCommunication())->data;
    regs.setWord(kRfv1FlowWord, 1234);
    ASSERT_EQ(send("RFV1\r\n").reply, QByteArray("23.4 L/min$\r\n"));
    EXPECT_EQ(kept, kAck);
}

// Emptying the queue lets go of the reply: the host's copy is then its own alone.
TEST_F(DriverTest, EmptiedQueueReleasesTheHostsCopy)
{
    send("STR1\r\n");
    QByteArray kept = static_cast<FrameRecord *>(lib.api.ComCommunication())->data;
    EXPECT_FALSE(kept.isDetached());
    send("ST");
    EXPECT_TRUE(kept.isDetached());
    EXPECT_EQ(kept, kAck);
}

// An array the host assigned to the reply record's bytes is not kept for later
// replies: the record holds a reply's worth of room, whether or not the host still
// holds the array too, and the host's array is left as it was.
TEST_F(DriverTest, HostAssignedArrayIsNotKept)
{
    const int kLarge = 64 << 20;
    for (bool hostKeepsIt : {false, true}) {
        SCOPED_TRACE(hostKeepsIt ? "host keeps a reference" : "record holds it alone");
        ASSERT_TRUE(send("STR1\r\n").replied);
        auto *frame = static_cast<FrameRecord *>(lib.api.ComCommunication());
        QByteArray large(kLarge, 'h');
        frame->data = large;
        if (!hostKeepsIt)
            large = QByteArray();

        regs.setWord(kRtv1TemperatureWord, 253);
        ASSERT_EQ(send("RTV1\r\n").reply, QByteArray("+25.3 C$\r\n"));
        frame = static_cast<FrameRecord *>(lib.api.ComCommunication());
        EXPECT_LE(frame->data.capacity(), 64);
        if (hostKeepsIt) {
            EXPECT_EQ(large.size(), kLarge);
            EXPECT_EQ(large.count('h'), kLarge);
        }
    }
}

// Raw bytes the host assigned to the reply record go with the next call, even one that
// queues nothing: the host may free them then, and a later reply must not read them.
// The read shows under memcheck (make valgrind-qt4) and AddressSanitizer.
TEST_F(DriverTest, HostRawBytesGoWithTheNextCall)
{
    for (int size : {3, 22, 40}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(send("STR1\r\n").replied);
        auto *frame = static_cast<FrameRecord *>(lib.api.ComCommunication());
        char *raw = static_cast<char *>(std::malloc(std::size_t(size)));
        ASSERT_NE(raw, nullptr);
        std::memset(raw, 'r', std::size_t(size));
        frame->data = QByteArray::fromRawData(raw, size);
        EXPECT_FALSE(send("ST").replied);
        std::free(raw);
        regs.setWord(kRtv1TemperatureWord, 253);
        EXPECT_EQ(send("RTV1\r\n").reply, QByteArray("+25.3 C$\r\n"));
    }
}

// The control commands and what stops them.
struct ControlCase {
    const char *name;
    QByteArray request;
    int gate;
    bool replied;
    std::map<int, int> bits;
    std::map<int, int> words;
};

void PrintTo(const ControlCase &c, std::ostream *out)
{
    *out << c.name;
}

class ControlTest : public DriverTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlTest, AppliesAndAcknowledges)
{
    const ControlCase &c = GetParam();
    regs.bits()[kGateBit] = static_cast<std::uint8_t>(c.gate);
    const Exchange ex = send(c.request);
    EXPECT_EQ(ex.frameDone, 1);
    EXPECT_EQ(ex.replied, c.replied);
    if (c.replied) {
        EXPECT_EQ(ex.reply, kAck);
        EXPECT_EQ(ex.length, 3);
    }
    EXPECT_EQ(ex.bitChanges, c.bits);
    EXPECT_EQ(ex.wordChanges, c.words);
}

INSTANTIATE_TEST_SUITE_P(Commands, ControlTest, ::testing::Values(
    ControlCase{"Start", "STR1\r\n", 1, true, {{20, 1}, {24, 1}, {40, 1}}, {}},
    ControlCase{"Stop", "STP1\r\n", 1, true, {{21, 1}, {25, 1}, {41, 1}}, {}},
    // "SET1" dd.d and -dd.d: hundreds, tens and units of tenths at 5, 6, 8 or 6, 7, 9.
    ControlCase{"SetPositive", "SET1 25.0\r\n", 1, true, {{26, 1}}, {{20, 250}}},
    ControlCase{"SetNegative", "SET1 -25.0\r\n", 1, true, {{26, 1}}, {{20, -250}}},
    ControlCase{"GateClosed", "STR1\r\n", 0, false, {}, {}},
    ControlCase{"GateTwo", "STP1\r\n", 2, false, {}, {}},
    ControlCase{"GateAllOnes", "SET1 25.0\r\n", 255, false, {}, {}},
    ControlCase{"LowerCase", "str1\r\n", 1, false, {}, {}},
    ControlCase{"MixedCase", "Stp1\r\n", 1, false, {}, {}},
    ControlCase{"FourthByteTwo", "STR2\r\n", 1, false, {}, {}},
    ControlCase{"FourthByteZero", "STP0\r\n", 1, false, {}, {}},
    ControlCase{"SetInShortFrame", "SET1\r\n", 1, false, {}, {}},
    ControlCase{"StartInSetShape", "STR1 25.0\r\n", 1, false, {}, {}},
    ControlCase{"SetTooLong", "SET1 -025.0\r\n", 1, false, {}, {}},
    ControlCase{"TwoRequestsInOneArray", "RTV1\r\nRTI1\r\n", 1, false, {}, {}},
    ControlCase{"StrayLineEndBeforeRequest", "\r\nSTR1\r\n", 1, false, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Repeating a command writes its marks again but never changes anything else.
TEST_F(DriverTest, MarksAreSetNotToggled)
{
    send("STR1\r\n");
    const Exchange again = send("STR1\r\n");
    EXPECT_TRUE(again.replied);
    EXPECT_TRUE(again.bitChanges.empty());
    EXPECT_EQ(regs.bits()[kStr1MarkBit], 1);
    EXPECT_EQ(regs.bits()[kStartRequestBit], 1);
}

// The driver never clears a bit: the host's logic does.
TEST_F(DriverTest, NoCommandClearsABit)
{
    for (int i = 0; i < harness::Registers::kBitCount; ++i)
        regs.bits()[i] = 1;
    for (const char *r : {"STR1\r\n", "STP1\r\n", "SET1 00.0\r\n", "RTV1\r\n", "ERR1\r\n"}) {
        const Exchange ex = send(r);
        EXPECT_TRUE(ex.replied) << r;
        EXPECT_TRUE(ex.bitChanges.empty()) << r;
    }
}

// Set-value arithmetic: each digit byte goes through digitValue, the frame's size
// gives the sign, and the low 16 bits land in word 20.
struct SetValueCase {
    const char *name;
    QByteArray request;
    int value;
};

class SetValueTest : public DriverTest, public ::testing::WithParamInterface<SetValueCase> {};

TEST_P(SetValueTest, StoresTheValueInTenths)
{
    const SetValueCase &c = GetParam();
    regs.setWord(kSetValueWord, 0x5555);  // a value no case produces
    const Exchange ex = send(c.request);
    ASSERT_TRUE(ex.replied);
    EXPECT_EQ(ex.reply, kAck);
    EXPECT_EQ(regs.word(kSetValueWord), c.value);
    EXPECT_EQ(regs.words()[kSetValueWord], static_cast<std::uint16_t>(c.value));
}

INSTANTIATE_TEST_SUITE_P(Digits, SetValueTest, ::testing::Values(
    SetValueCase{"Zero", "SET1 00.0\r\n", 0},
    SetValueCase{"NegativeZero", "SET1 -00.0\r\n", 0},
    SetValueCase{"Largest", "SET1 99.9\r\n", 999},
    SetValueCase{"MostNegative", "SET1 -99.9\r\n", -999},
    SetValueCase{"Tenths", "SET1 00.7\r\n", 7},
    SetValueCase{"IgnoredBytesAnyValue", "SET1x12y3\r\n", 123},
    SetValueCase{"IgnoredBytesNegative", "SET1xy12z3\r\n", -123},
    SetValueCase{"LetterAAddsAThousand", "SET1 A5.0\r\n", 1050},
    SetValueCase{"LetterFInTens", "SET1 1F.2\r\n", 252},
    SetValueCase{"LaterLetter", "SET1 00.Z\r\n", 35},
    SetValueCase{"LowerCaseLetter", "SET1 -z0.0\r\n", -6700},
    SetValueCase{"SpaceCountsZero", "SET1  5.0\r\n", 50},
    SetValueCase{"ColonToQuestion", "SET1 :?.0\r\n", 1150},
    SetValueCase{"AtSignCountsZero", "SET1 @@.@\r\n", 0},
    SetValueCase{"HighBytesCountZero", bytes("SET1 \x80\xff.\xc3\r\n", 11), 0},
    SetValueCase{"Delete", bytes("SET1 00.\x7f\r\n", 11), 72},
    // The sign is the frame's size, not a "-": unpadded values land on the other side.
    SetValueCase{"UnpaddedNegativeIsEleven", "SET1 -5.0\r\n", 50},
    SetValueCase{"UnpaddedHundredsIsTwelve", "SET1 125.0\r\n", -250}),
    [](const auto &info) { return std::string(info.param.name); });

// "SETI" is not "SET1": the fourth keyword byte counts in the long shapes too.
TEST_F(DriverTest, SetKeywordMustEndInOne)
{
    const Exchange ex = send("SETIx12y3\r\n");
    EXPECT_FALSE(ex.replied);
    EXPECT_TRUE(ex.wordChanges.empty());
}

// A frame ending elsewhere than in CR LF still counts when the count says so: only
// the counted bytes are judged, the size decides the shape.
TEST_F(DriverTest, ShapeComesFromSizeNotCount)
{
    // 11 bytes with CR LF at 4 and 5: complete by count 6, decoded as an 11-byte SET1
    // whose hundreds byte is LF (counts 0).
    const Exchange ex = send("SET1\r\n9.9\r\n", 6);
    EXPECT_EQ(ex.frameDone, 1);
    EXPECT_TRUE(ex.replied);
    EXPECT_EQ(regs.word(kSetValueWord), 99);
}
