// Mixed traffic for the long runs (the soak test and the memcheck program): every
// command, incomplete chunks, closed gates, odd counts, null arrays and garbage, each
// with the exact answer the loaded library must give under fixed register presets.
#pragma once

#include "interface/host_records.h"
#include "interface/register_map.h"
#include "support/host_library.h"

#include <QByteArray>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace traffic {

using namespace quorvane;

// One request and what it must do.
struct Step {
    const char *name;
    QByteArray bytes;
    std::optional<int> count;  // the array's size when not given
    std::uint8_t gate = 1;
    enum Array { Given, NullArray, NullPointer } array = Given;
    int frameDone = 0;
    QByteArray reply;          // empty: nothing queued
    std::vector<int> marks;    // bits that must become 1
    std::optional<std::int16_t> setValue;
};

inline const QByteArray kAck("$\r\n");

// Presets: word 0 -57, word 2 253, word 4 123, word 6 1234, word 21 -5; alarm bytes 1,
// 6, 7 and 8 set, 2 and 3 clear.
inline std::vector<Step> fixedSteps()
{
    using A = Step::Array;
    return {
        {"STR1", "STR1\r\n", {}, 1, A::Given, 1, kAck, {kStr1MarkBit, kStartRequestBit, kRfv1MarkBit}, {}},
        {"STP1", "STP1\r\n", {}, 1, A::Given, 1, kAck, {kStp1MarkBit, kStopRequestBit, kRpv1MarkBit}, {}},
        {"SET1 positive", "SET1 25.0\r\n", {}, 1, A::Given, 1, kAck, {kSet1MarkBit}, 250},
        {"SET1 negative", "SET1 -25.0\r\n", {}, 1, A::Given, 1, kAck, {kSet1MarkBit}, -250},
        {"RTV1", "RTV1\r\n", {}, 1, A::Given, 1, "+25.3 C$\r\n", {kRtv1MarkBit}, {}},
        {"RTI1", "RTI1\r\n", {}, 1, A::Given, 1, "-05.7 C$\r\n", {kRti1MarkBit}, {}},
        {"RTS1", "RTS1\r\n", {}, 1, A::Given, 1, "-00.5 C$\r\n", {kRts1MarkBit}, {}},
        {"RFV1", "RFV1\r\n", {}, 1, A::Given, 1, "23.4 L/min$\r\n", {kRfv1MarkBit}, {}},
        {"RPV1", "RPV1\r\n", {}, 1, A::Given, 1, "2.3 Bar$\r\n", {kRpv1MarkBit}, {}},
        {"RAM1", "RAM1\r\n", {}, 1, A::Given, 1, "AM3808$\r\n", {kRam1MarkBit}, {}},
        {"ERR1", "ERR1\r\n", {}, 1, A::Given, 1, "!\r\n", {kErr1MarkBit}, {}},
        // Closed gate: consumed, silent, nothing written.
        {"STR1 gate 0", "STR1\r\n", {}, 0, A::Given, 1, {}, {}, {}},
        {"RTV1 gate 2", "RTV1\r\n", {}, 2, A::Given, 1, {}, {}, {}},
        {"SET1 gate 255", "SET1 25.0\r\n", {}, 255, A::Given, 1, {}, {}, {}},
        // Incomplete chunks and counts the completion rule turns down.
        {"chunk RT", "RT", {}, 1, A::Given, 0, {}, {}, {}},
        {"chunk RTV1 CR", "RTV1\r", {}, 1, A::Given, 0, {}, {}, {}},
        {"chunk SET1 25.", "SET1 25.", {}, 1, A::Given, 0, {}, {}, {}},
        {"count 5 of 6", "RFV1\r\n", 5, 1, A::Given, 0, {}, {}, {}},
        {"CR LF swapped", "STP1\n\r", {}, 1, A::Given, 0, {}, {}, {}},
        {"count 0", "STR1\r\n", 0, 1, A::Given, 0, {}, {}, {}},
        {"count -1", "STR1\r\n", -1, 1, A::Given, 0, {}, {}, {}},
        {"count INT_MIN", "RAM1\r\n", INT_MIN, 1, A::Given, 0, {}, {}, {}},
        {"count past the array", "ERR1\r\n", 7, 1, A::Given, 0, {}, {}, {}},
        {"count INT_MAX", "RTI1\r\n", INT_MAX, 1, A::Given, 0, {}, {}, {}},
        {"null array", QByteArray(), 6, 1, A::NullArray, 0, {}, {}, {}},
        {"null pointer", QByteArray(), 6, 1, A::NullPointer, 0, {}, {}, {}},
        // Complete, but no command: silent.
        {"lower case", "rtv1\r\n", {}, 1, A::Given, 1, {}, {}, {}},
        {"SET1 short", "SET1\r\n", {}, 1, A::Given, 1, {}, {}, {}},
        {"two requests", "RTV1\r\nRTI1\r\n", {}, 1, A::Given, 1, {}, {}, {}},
        {"size 7 count 6", QByteArray("STR1\r\n\0", 7), 6, 1, A::Given, 1, {}, {}, {}},
    };
}

// The fixed steps in turn, every other request a generated piece of garbage.
class Mix {
public:
    explicit Mix(std::uint32_t seed = 20260101) : random_(seed), fixed_(fixedSteps()) {}

    const Step &next()
    {
        if (turn_++ % 2 == 0)
            return fixed_[(turn_ / 2) % fixed_.size()];
        return garbage();
    }

private:
    unsigned below(unsigned n) { return unsigned(random_() % n); }

    // Either random bytes whose first byte opens no keyword, or a keyword followed by
    // a tail that makes a size no frame shape has. Neither may be answered.
    const Step &garbage()
    {
        static const char *const keywords[] = {"STR1", "STP1", "SET1", "RTV1", "RTI1", "RTS1",
                                               "RFV1", "RPV1", "RAM1", "ERR1"};
        static const int tails[] = {1, 3, 4, 9, 10, 12};  // sizes 5, 7, 8, 13, 14, 16
        QByteArray &b = junk_.bytes;
        b.clear();
        int length;
        if (below(2) == 0) {
            length = int(below(25));
            for (int i = 0; i < length; ++i)
                b.append(char(random_() & 0xFF));
            if (length > 0)
                b[0] = char(b[0] | 0x80);
        } else {
            b.append(keywords[below(10)]);
            length = 4 + tails[below(6)];
            while (b.size() < length)
                b.append(char(random_() & 0xFF));
        }
        if (length >= 2 && below(2) == 0) {
            b[length - 2] = '\r';
            b[length - 1] = '\n';
        }
        switch (below(4)) {
        case 0: junk_.count = std::nullopt; break;
        case 1: junk_.count = length + int(below(5)) - 2; break;
        case 2: junk_.count = int(random_()) - INT_MAX / 2; break;
        default: junk_.count = length; break;
        }
        const int count = junk_.count.value_or(length);
        const bool complete = count > 5 && count <= length && b[count - 2] == '\r' && b[count - 1] == '\n';
        junk_.frameDone = complete ? 1 : 0;
        return junk_;
    }

    std::minstd_rand random_;
    std::vector<Step> fixed_;
    Step junk_{"garbage", {}, {}, 1, Step::Given, 0, {}, {}, {}};
    std::uint64_t turn_ = 0;
};

// The host's side of the exchange: register presets, every check after every call,
// and now and then a reply kept across the next call, as a host that sends slowly does.
class Host {
public:
    Host(harness::Library &lib, harness::Registers &regs) : lib_(lib), regs_(regs)
    {
        regs_.setWord(kRti1TemperatureWord, -57);
        regs_.setWord(kRtv1TemperatureWord, 253);
        regs_.setWord(kRpv1PressureWord, 123);
        regs_.setWord(kRfv1FlowWord, 1234);
        regs_.setWord(kRts1TemperatureWord, -5);
        for (int bit : {kAlarm1Bit, kAlarm6Bit, kAlarm7Bit, kAlarm8Bit})
            regs_.bits()[bit] = 1;
        regs_.bits()[kGateBit] = 1;
        bitBaseline_.assign(bitStore(), bitStore() + kBitStore);
        wordBaseline_.assign(wordStore(), wordStore() + kWordStore);
        lib_.api.FlashLocalRegister(regs_.bits(), regs_.words(), harness::Registers::kWordCount);
    }

    // Sends one step; returns what went wrong, or an empty string.
    std::string send(const Step &s)
    {
        regs_.bits()[kGateBit] = s.gate;
        const QByteArray *argument = s.array == Step::Given ? &s.bytes
                                   : s.array == Step::NullArray ? &nullArray_ : nullptr;
        const int count = s.count.value_or(s.bytes.size());
        auto *result = static_cast<const unsigned char *>(lib_.api.DataCom(argument, count));
        std::int32_t frameDone;
        std::memcpy(&frameDone, result + 20, sizeof frameDone);
        auto *frame = static_cast<const FrameRecord *>(lib_.api.ComCommunication());
        ++sent_;

        std::string fault;
        auto fail = [&](const std::string &what) {
            if (fault.empty())
                fault = std::string(s.name) + " \"" + harness::printable(s.bytes) + "\" count "
                      + std::to_string(count) + ": " + what;
        };
        if (frameDone != s.frameDone)
            fail("frameDone " + std::to_string(frameDone));
        if (s.reply.isEmpty() && frame)
            fail("answered \"" + harness::printable(frame->data) + "\"");
        if (!s.reply.isEmpty()) {
            if (!frame)
                fail("no reply");
            else if (frame->data != s.reply || frame->length != s.reply.size())
                fail("reply \"" + harness::printable(frame->data) + "\" length " + std::to_string(frame->length));
        }
        if (kept_ && (kept_->size() != int(keptBytes_.size())
                      || std::memcmp(kept_->constData(), keptBytes_.data(), keptBytes_.size()) != 0))
            fail("a reply the host kept changed");

        // Registers: the baseline plus this step's marks and set value, guards included.
        regs_.bits()[kGateBit] = 1;
        for (int bit : s.marks)
            bitBaseline_[kGuard + bit] = 1;
        if (s.setValue)
            wordBaseline_[kGuard + kSetValueWord] = static_cast<std::uint16_t>(*s.setValue);
        if (std::memcmp(bitStore(), bitBaseline_.data(), kBitStore) != 0)
            fail("bit registers differ from what the request may write");
        if (std::memcmp(wordStore(), wordBaseline_.data(), kWordStore * sizeof(std::uint16_t)) != 0)
            fail("word registers differ from what the request may write");

        // The host clears marks and the set value again; keeps every third reply.
        for (int bit : s.marks)
            regs_.bits()[bit] = bitBaseline_[kGuard + bit] = 0;
        regs_.words()[kSetValueWord] = wordBaseline_[kGuard + kSetValueWord] = 0;
        kept_.reset();
        if (frame && ++replies_ % 3 == 0) {
            kept_ = frame->data;
            keptBytes_.assign(frame->data.constData(), std::size_t(frame->data.size()));
        }
        return fault;
    }

    std::uint64_t sent() const { return sent_; }

private:
    static constexpr int kGuard = harness::Registers::kGuard;
    static constexpr int kBitStore = harness::Registers::kBitCount + 2 * kGuard;
    static constexpr int kWordStore = harness::Registers::kWordCount + 2 * kGuard;
    const std::uint8_t *bitStore() { return regs_.bits() - kGuard; }
    const std::uint16_t *wordStore() { return regs_.words() - kGuard; }

    harness::Library &lib_;
    harness::Registers &regs_;
    std::vector<std::uint8_t> bitBaseline_;
    std::vector<std::uint16_t> wordBaseline_;
    const QByteArray nullArray_;
    std::optional<QByteArray> kept_;
    std::string keptBytes_;
    std::uint64_t sent_ = 0;
    std::uint64_t replies_ = 0;
};

} // namespace traffic
