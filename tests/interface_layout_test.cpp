// The records the library hands out, read through raw byte offsets as the host reads
// them. The offsets here are written out independently of the library's headers: the
// host's 32-bit layout, and natural alignment where pointers are 8 bytes.

#include "support/driver_fixture.h"

#include <cstring>

using harness::DriverTest;

namespace {

constexpr bool k32 = sizeof(void *) == 4;
constexpr std::size_t H = sizeof(void *);
constexpr std::size_t pick(std::size_t at32, std::size_t at64) { return k32 ? at32 : at64; }

struct Span {
    std::size_t from, to;  // [from, to)
};

// FrameRecord: data, length, 9 host fields, 2 QString, 6 host fields, QByteArray, 3 host fields.
constexpr std::size_t kFrameLength = pick(4, 8);
constexpr std::size_t kFrameText1 = pick(44, 48);
constexpr std::size_t kFrameText2 = pick(48, 56);
constexpr std::size_t kFrameBytes = pick(76, 88);
constexpr std::size_t kFrameSize = pick(92, 112);
const Span kFramePlain[] = {{pick(8, 12), pick(44, 48)}, {pick(52, 64), pick(76, 88)}, {pick(80, 96), pick(92, 108)}};

// ResultRecord: 20 host bytes, frameDone, 2 QString, 24 host bytes, QByteArray.
constexpr std::size_t kFrameDone = 20;
constexpr std::size_t kResultText1 = 24;
constexpr std::size_t kResultText2 = pick(28, 32);
constexpr std::size_t kResultBytes = pick(56, 64);
const Span kResultPlain[] = {{0, 20}, {pick(32, 40), pick(56, 64)}};

std::int32_t int32At(const unsigned char *record, std::size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

// The handle bytes of a default-constructed value: Qt's shared null.
template <typename T>
bool holdsDefaultHandle(const unsigned char *record, std::size_t offset)
{
    const T fresh;
    return std::memcmp(record + offset, &fresh, H) == 0;
}

bool allZero(const unsigned char *record, const Span &s)
{
    for (std::size_t i = s.from; i < s.to; ++i) {
        if (record[i] != 0)
            return false;
    }
    return true;
}

void expectFreshFrame(const unsigned char *frame, const QByteArray &bytes)
{
    const QByteArray &data = *reinterpret_cast<const QByteArray *>(frame);
    EXPECT_EQ(data, bytes);
    EXPECT_EQ(int32At(frame, kFrameLength), bytes.size());
    EXPECT_TRUE(holdsDefaultHandle<QString>(frame, kFrameText1));
    EXPECT_TRUE(holdsDefaultHandle<QString>(frame, kFrameText2));
    EXPECT_TRUE(holdsDefaultHandle<QByteArray>(frame, kFrameBytes));
    for (const Span &s : kFramePlain)
        EXPECT_TRUE(allZero(frame, s)) << "bytes " << s.from << " to " << s.to;
}

} // namespace

TEST(Layout, HostOffsetsAreTheLibrarys)
{
    EXPECT_EQ(sizeof(FrameRecord), kFrameSize);
    EXPECT_EQ(offsetof(FrameRecord, length), kFrameLength);
    EXPECT_EQ(offsetof(ResultRecord, frameDone), kFrameDone);
    EXPECT_EQ(offsetof(ResultRecord, hostBytes), kResultBytes);
    EXPECT_EQ(sizeof(VarRecord), pick(20, 40));
    EXPECT_EQ(sizeof(ComInfo), 72u);
}

TEST_F(DriverTest, ReplyRecordReadThroughOffsets)
{
    QByteArray request("RTV1\r\n");
    regs.setWord(quorvane::kRtv1TemperatureWord, 253);
    lib.api.DataCom(&request, request.size());
    const auto *frame = static_cast<const unsigned char *>(lib.api.ComCommunication());
    ASSERT_NE(frame, nullptr);
    expectFreshFrame(frame, "+25.3 C$\r\n");
}

// The host may scribble on the record it read; the next reply still reads as new.
TEST_F(DriverTest, EveryReplyRecordReadsAsNew)
{
    send("STR1\r\n");
    auto *frame = static_cast<unsigned char *>(lib.api.ComCommunication());
    ASSERT_NE(frame, nullptr);
    for (const Span &s : kFramePlain)
        std::memset(frame + s.from, 0x7E, s.to - s.from);
    *reinterpret_cast<QString *>(frame + kFrameText1) = QString("host text");
    *reinterpret_cast<QByteArray *>(frame + kFrameBytes) = QByteArray("host bytes");

    QByteArray request("ERR1\r\n");
    lib.api.DataCom(&request, request.size());
    frame = static_cast<unsigned char *>(lib.api.ComCommunication());
    ASSERT_NE(frame, nullptr);
    expectFreshFrame(frame, "$\r\n");
}

TEST_F(DriverTest, ResultRecordReadThroughOffsets)
{
    const QByteArray requests[] = {"STR1\r\n", "ST", "RTV1\r\n", "XXXX\r\n"};
    for (const QByteArray &r : requests) {
        const auto *result = static_cast<const unsigned char *>(lib.api.DataCom(&r, r.size()));
        EXPECT_EQ(int32At(result, kFrameDone), r.endsWith("\r\n") ? 1 : 0) << harness::printable(r);
        for (const Span &s : kResultPlain)
            EXPECT_TRUE(allZero(result, s)) << "bytes " << s.from << " to " << s.to;
        EXPECT_TRUE(holdsDefaultHandle<QString>(result, kResultText1));
        EXPECT_TRUE(holdsDefaultHandle<QString>(result, kResultText2));
        EXPECT_TRUE(holdsDefaultHandle<QByteArray>(result, kResultBytes));
    }
}
