// libFuzzer target: the loaded library, driven as the host drives it, with byte arrays,
// counts, gate, alarm bytes and word values all taken from the input (fuzz_input.h).
//
// The received bytes sit in a heap block of exactly their size, shown to the driver
// through QByteArray::fromRawData, so a read past them is an AddressSanitizer report.
// The register areas are heap blocks of the smallest size the host may hand over,
// with guard bytes on both sides. After every call the checks below must hold; a
// broken one prints what broke and aborts, which libFuzzer reports as a crash.

#include "fuzz_input.h"

#include "interface/host_records.h"
#include "interface/register_map.h"
#include "support/host_library.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace quorvane;

const int kGuardBytes = 32;
const int kGuardWords = 16;
const std::uint8_t kGuardByte = 0xA5;
const std::uint16_t kGuardWord = 0xA5A5;
// What unmapped registers hold: any write to them shows, whatever value it writes.
const std::uint8_t kUnmappedByte = 0x3C;
const std::uint16_t kUnmappedWord = 0x3C3C;

// Reply lengths the layouts allow: ack and status 3, alarm code 9, temperature and
// pressure 10, flow 13.
bool allowedReplyLength(int n)
{
    return n == 3 || n == 9 || n == 10 || n == 13;
}

[[noreturn]] void violation(const char *what, int call)
{
    std::fprintf(stderr, "quorvane_fuzz: call %d: %s\n", call, what);
    std::fflush(stderr);
    std::abort();
}

struct Areas {
    std::uint8_t *bitBlock = nullptr;    // guard, kMinBitCount bits, guard
    std::uint16_t *wordBlock = nullptr;  // guard, kMinWordCount words, guard
    bool settable[kMinBitCount] = {};    // mark and request bits the driver may set to 1
    bool mapped[kMinBitCount] = {};

    std::uint8_t *bits() const { return bitBlock + kGuardBytes; }
    std::uint16_t *words() const { return wordBlock + kGuardWords; }

    void init()
    {
        bitBlock = static_cast<std::uint8_t *>(std::malloc(kMinBitCount + 2 * kGuardBytes));
        wordBlock = static_cast<std::uint16_t *>(
            std::malloc((kMinWordCount + 2 * kGuardWords) * sizeof(std::uint16_t)));
        if (!bitBlock || !wordBlock)
            violation("cannot allocate the register areas", -1);
        for (const RegisterInfo &r : kRegisterMap) {
            if (r.area != BitArea)
                continue;
            mapped[r.index] = true;
            settable[r.index] = r.access == SetToOneAccess;
        }
    }

    // Everything back to the preset: marks clear, alarms and words from the input.
    void preset(const std::uint8_t (&alarms)[6], const std::uint16_t (&presetWords)[6], std::uint8_t gate)
    {
        std::memset(bitBlock, kGuardByte, kMinBitCount + 2 * kGuardBytes);
        for (int i = 0; i < kMinBitCount; ++i)
            bits()[i] = mapped[i] ? 0 : kUnmappedByte;
        for (int i = 0; i < 6; ++i)
            bits()[fuzz::kAlarmBits[i]] = alarms[i];
        bits()[kGateBit] = gate;

        for (int i = 0; i < kMinWordCount + 2 * kGuardWords; ++i)
            wordBlock[i] = kGuardWord;
        for (int i = 0; i < kMinWordCount; ++i)
            words()[i] = kUnmappedWord;
        for (int i = 0; i < 6; ++i)
            words()[fuzz::kPresetWords[i]] = presetWords[i];
    }

    bool guardsIntact() const
    {
        for (int i = 0; i < kGuardBytes; ++i) {
            if (bitBlock[i] != kGuardByte || bitBlock[kGuardBytes + kMinBitCount + i] != kGuardByte)
                return false;
        }
        for (int i = 0; i < kGuardWords; ++i) {
            if (wordBlock[i] != kGuardWord || wordBlock[kGuardWords + kMinWordCount + i] != kGuardWord)
                return false;
        }
        return true;
    }
};

harness::Library *library = nullptr;
Areas areas;
const ResultRecord *firstResult = nullptr;

bool allZero(const unsigned char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

// The completion rule, as the host may rely on it: more than five counted bytes, no
// more than the array holds, the last two counted CR LF.
bool completes(const std::uint8_t *bytes, int size, std::int32_t count)
{
    return count > 5 && count <= size && bytes[count - 2] == '\r' && bytes[count - 1] == '\n';
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    library = new harness::Library();
    if (!library->loaded()) {
        std::fprintf(stderr, "quorvane_fuzz: cannot load %s: %s\n", harness::libraryPath().c_str(),
                     library->error().c_str());
        std::exit(2);
    }
    if (!library->missing().empty()) {
        std::fprintf(stderr, "quorvane_fuzz: entry point %s missing\n", library->missing().front().c_str());
        std::exit(2);
    }
    areas.init();
    library->api.FlashLocalRegister(areas.bits(), areas.words(), kMinWordCount);

    // A driver that cannot reply (over Qt 4's layout: one that bound no Qt Core) would
    // pass every check below in silence: it must answer a plain request first.
    const std::uint8_t noAlarms[6] = {};
    const std::uint16_t noWords[6] = {};
    areas.preset(noAlarms, noWords, 1);
    const QByteArray request("RTV1\r\n");
    library->api.DataCom(&request, request.size());
    const auto *frame = static_cast<const FrameRecord *>(library->api.ComCommunication());
    if (!frame || frame->length != 10) {
        std::fprintf(stderr, "quorvane_fuzz: %s does not answer \"RTV1\" CR LF\n", harness::libraryPath().c_str());
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const harness::EntryPoints &api = library->api;
    fuzz::Reader in(data, size);

    std::uint8_t alarms[6];
    std::uint16_t presetWords[6];
    for (std::uint8_t &a : alarms)
        a = in.byte();
    for (std::uint16_t &w : presetWords)
        w = in.word();

    // Every input starts from an empty queue, so that a crashing input replays alone;
    // the empty call that empties it must leave nothing to send.
    const QByteArray empty;
    api.DataCom(&empty, 0);
    if (api.ComCommunication() != nullptr)
        violation("a reply still queued after a call with no bytes", -1);

    // A reply the host keeps across the next call, and what it held when taken.
    QByteArray heldReply;
    std::string heldBytes;

    for (int call = 0; call < fuzz::kMaxCalls && !in.atEnd(); ++call) {
        const std::uint8_t mode = in.byte();
        const std::int32_t countField = in.int32();
        const std::uint8_t gate = in.byte();
        std::size_t n = 0;
        const std::uint8_t *payload = in.take(in.byte(), &n);
        const bool keepReply = (mode & 0x08) != 0;

        areas.preset(alarms, presetWords, gate);
        std::uint8_t bitsBefore[kMinBitCount];
        std::uint16_t wordsBefore[kMinWordCount];
        std::memcpy(bitsBefore, areas.bits(), sizeof bitsBefore);
        std::memcpy(wordsBefore, areas.words(), sizeof wordsBefore);

        // The host's array: exactly n heap bytes, not copied by QByteArray.
        char *buffer = static_cast<char *>(std::malloc(n ? n : 1));
        if (n)
            std::memcpy(buffer, payload, n);
        QByteArray received = QByteArray::fromRawData(buffer, int(n));
        const char *shown = received.constData();  // buffer itself, unless n is 0
        const QByteArray nullArray;

        std::int32_t count = int(n);
        const QByteArray *argument = &received;
        bool expectComplete = false;
        switch (mode & 0x03) {
        case fuzz::ExactCount:
            break;
        case fuzz::NearCount:
            count = int(n) + static_cast<std::int8_t>(countField & 0xFF);
            break;
        case fuzz::RawCount:
            count = countField;
            break;
        case fuzz::NullArray:
            count = countField;
            argument = (mode & fuzz::kNullPointerFlag) ? nullptr : &nullArray;
            break;
        }
        if (argument == &received)
            expectComplete = completes(payload, int(n), count);

        const auto *result = static_cast<const ResultRecord *>(api.DataCom(argument, count));
        if (!firstResult)
            firstResult = result;
        if (result != firstResult)
            violation("DataCom returned another record's address", call);

        std::int32_t frameDone;
        std::memcpy(&frameDone, reinterpret_cast<const unsigned char *>(result) + 20, sizeof frameDone);
        if (frameDone != (expectComplete ? 1 : 0))
            violation(expectComplete ? "complete frame, frameDone not 1" : "incomplete data, frameDone not 0", call);
        if (!allZero(result->hostFields0, sizeof result->hostFields0)
            || !allZero(result->hostFields32, sizeof result->hostFields32))
            violation("a host field of the result record is not zero", call);
        if (!result->hostText1.isNull() || !result->hostText2.isNull() || !result->hostBytes.isNull())
            violation("a Qt member of the result record is not the shared null", call);

        if (!areas.guardsIntact())
            violation("a guard byte around the register areas changed", call);

        int marksSet = 0;
        for (int i = 0; i < kMinBitCount; ++i) {
            if (areas.bits()[i] == bitsBefore[i])
                continue;
            if (!areas.settable[i])
                violation("a bit the driver may not write changed", call);
            if (areas.bits()[i] != 1)
                violation("a mark bit changed to a value other than 1", call);
            ++marksSet;
        }
        bool setValueChanged = false;
        for (int i = 0; i < kMinWordCount; ++i) {
            if (areas.words()[i] == wordsBefore[i])
                continue;
            if (i != kSetValueWord)
                violation("a word other than the set value changed", call);
            setValueChanged = true;
        }

        if (received.constData() != shown || received.size() != int(n)
            || (n && std::memcmp(buffer, payload, n) != 0))
            violation("the host's byte array changed", call);
        if (!nullArray.isNull())
            violation("the host's null array changed", call);

        auto *frame = static_cast<const FrameRecord *>(api.ComCommunication());
        if (api.ComCommunication() != frame)
            violation("two ComCommunication calls gave different records", call);
        if (frame) {
            const int length = frame->length;
            if (!allowedReplyLength(length))
                violation("reply length is none of the layouts'", call);
            if (frame->data.size() != length)
                violation("reply length differs from its data size", call);
            const char *r = frame->data.constData();
            if (r[length - 2] != '\r' || r[length - 1] != '\n')
                violation("reply does not end in CR LF", call);
            if (r[length - 3] != '$' && r[length - 3] != '!')
                violation("reply does not end in $ or ! before CR LF", call);
            for (int i = 0; i < length - 2; ++i) {
                if (r[i] < 32 || r[i] > 126)
                    violation("reply holds a byte that is not printable ASCII", call);
            }
            // Only a whole frame of a known shape, through an open gate, is answered.
            if (!expectComplete || gate != 1 || (n != 6 && n != 11 && n != 12))
                violation("a reply to a frame that may not be answered", call);
            if (marksSet == 0)
                violation("a reply without its mark bit", call);
            if (n != 6 && length != 3)
                violation("a set-value frame answered with more than the acknowledgement", call);
        } else if (marksSet != 0 || setValueChanged) {
            violation("registers written without a reply", call);
        }
        if (setValueChanged && n != 11 && n != 12)
            violation("the set value changed by a frame that is no set-value frame", call);

        // What the host kept from the previous reply is still what it was.
        if (heldReply.size() != int(heldBytes.size())
            || std::memcmp(heldReply.constData(), heldBytes.data(), heldBytes.size()) != 0)
            violation("a reply the host kept changed under a later call", call);
        if (frame && keepReply) {
            heldReply = frame->data;
            heldBytes.assign(frame->data.constData(), std::size_t(frame->data.size()));
        } else {
            heldReply = QByteArray();
            heldBytes.clear();
        }

        received = QByteArray();
        std::free(buffer);
    }
    return 0;
}
