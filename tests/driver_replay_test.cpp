// One seeded stream of host traffic replayed through the loaded library and compared,
// step by step, with a recorded baseline: every build (Linux x86_64 and i386 on Qt 5,
// i386 on Qt 4.8.7, 32-bit Windows under Wine) must answer the same traffic the same
// way, and a change in any one of them shows as the first step that differs.
//
// The stream (kSteps steps from kSeed, its own splitmix64 generator) is what a host's
// communication loop does: requests of every keyword and shape ("SET1" with plain and
// odd digit bytes), unknown keywords and shapes, garbage, lines missing CR or LF, lines
// cut short or arriving in chunks into the host's gathered bytes; odd calls with counts
// past the array, negative or zero, a whole frame before stale bytes, null arrays; the
// host writing words (signed and unsigned extremes), alarm bytes, marks and the gate
// (0, 1, 2, 255) between steps; keeping copies of replies, assigning its own arrays
// (raw data among them) and values into the reply record; GetRegisterData with varied
// counts and arrays, ReCreatReadVarList on empty, null and host-built lists, one of
// them also held by the host; the unused entry points and SetComInfo. The host keeps
// to quorvane_api.h: the areas are handed over in the first step, one thread, one
// request per call from the first byte (leftovers of a line are dropped before the
// next one).
//
// After every step two FNV-1a 64 hashes are taken over explicit bytes and values,
// never over pointers, padding or anything whose layout depends on the build, and
// each is folded to 32 bits; side by side they are the step's 64-bit value:
//   high half, what the calls returned: DataCom's frameDone and the rest of the result
//     record, whether a reply was queued, the reply record's data and length and its
//     other fields, the return values, GetRegisterData's array (size, bytes, isNull,
//     isEmpty), the list ReCreatReadVarList was given (size, isEmpty);
//   low half, what the host holds: both register areas with their guards, the ComInfo
//     record, its gathered bytes, the reply copies and arrays it kept, the byte array
//     and the list copy it kept beside the driver's.
// A mismatch thus says which side moved, with what the step did and what this build
// saw. Beside the hashes the replay checks what must hold at any step (guards intact,
// the host's arrays and kept copies unchanged, a reply's length its size and its end
// CR LF), so that no baseline is recorded from a run that broke them.
//
// tests/driver_replay_expected.inc is that baseline: the values the Linux x86_64 Qt 5
// build gave when it was written. It records behaviour, it is not derived from the
// protocol; the other suites check the answers themselves. A change that alters what
// the host sees, or a change to this stream, needs the file written anew (and the
// difference explained):
//
//   export QUORVANE_REPLAY_WRITE=$PWD/tests/driver_replay_expected.inc
//   build/tests/driver_replay_test --gtest_filter=Replay.EveryStepAsRecorded
//
// With QUORVANE_REPLAY_WRITE set, that test writes the file at the given path instead
// of comparing, and passes only if the file was written.

#include "interface/host_records.h"
#include "interface/register_map.h"
#include "support/host_library.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quorvane;

const std::uint64_t kSeed = 0x51756f7276616e65ULL;
const int kSteps = 3000;

// The recorded baseline, one value per step.
const std::vector<std::uint64_t> &recorded()
{
    static const std::vector<std::uint64_t> values = {
#include "driver_replay_expected.inc"
    };
    return values;
}

// splitmix64: the same sequence on every platform and standard library. Every draw is
// its own statement, so no order of evaluation decides the stream.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    bool percent(int p) { return below(100) < p; }
    std::uint8_t byte() { return std::uint8_t(next() >> 56); }
    std::int32_t int32() { return std::int32_t(std::uint32_t(next() >> 32)); }

private:
    std::uint64_t state_;
};

// FNV-1a 64 over the bytes it is fed; integers go in as little-endian values.
class Hash {
public:
    void byte(std::uint8_t b)
    {
        h_ ^= b;
        h_ *= 0x100000001B3ULL;
    }
    void tag(char t) { byte(std::uint8_t(t)); }
    void flag(bool b) { byte(b ? 1 : 0); }
    void u16(std::uint16_t v)
    {
        byte(std::uint8_t(v));
        byte(std::uint8_t(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte(std::uint8_t(v >> (8 * i)));
    }
    void i32(std::int32_t v) { u32(std::uint32_t(v)); }
    void raw(const void *data, int n)
    {
        u32(std::uint32_t(n));
        const unsigned char *p = static_cast<const unsigned char *>(data);
        for (int i = 0; i < n; ++i)
            byte(p[i]);
    }
    void bytes(const QByteArray &a)
    {
        flag(a.isNull());
        flag(a.isEmpty());
        raw(a.constData(), a.size());
    }
    void text(const QString &s)
    {
        flag(s.isNull());
        u32(std::uint32_t(s.size()));
        for (int i = 0; i < s.size(); ++i)
            u16(s.at(i).unicode());
    }
    std::uint32_t folded() const { return std::uint32_t(h_ >> 32) ^ std::uint32_t(h_); }

private:
    std::uint64_t h_ = 0xCBF29CE484222325ULL;
};

std::string hex64(std::uint64_t v)
{
    std::ostringstream out;
    out << "0x" << std::hex << std::setw(16) << std::setfill('0') << v;
    return out.str();
}

std::string quoted(const QByteArray &bytes)
{
    return "\"" + harness::printable(bytes) + "\"";
}

std::string text(const QString &s)
{
    return s.isNull() ? "null" : "\"" + harness::printable(s.toLatin1()) + "\"";
}

std::string join(const std::vector<std::string> &parts, const char *separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

// The requests, keyword and frame size.
struct Request {
    const char *keyword;
    int size;
};

const Request kRequests[] = {
    {"STR1", 6}, {"STP1", 6}, {"RTV1", 6}, {"RTI1", 6}, {"RTS1", 6}, {"RFV1", 6},
    {"RPV1", 6}, {"RAM1", 6}, {"ERR1", 6}, {"SET1", 11}, {"SET1", 12},
};
const int kRequestCount = int(sizeof kRequests / sizeof kRequests[0]);

// Word values a host's registers hold, the ends of both readings among them.
const int kWordValues[] = {0,    1,    -1,   5,     9,     10,     99,     100,    253,
                           -5,   -57,  123,  999,   1000,  1234,   9999,   10000,  32767,
                           -32768, -32767, 65535, 40000, -999, -1000};
const int kMappedWords[] = {kRti1TemperatureWord, kRtv1TemperatureWord, kRpv1PressureWord,
                            kRfv1FlowWord, kSetValueWord, kRts1TemperatureWord};
const int kMarkBits[] = {kStr1MarkBit, kStp1MarkBit, kRtv1MarkBit, kRti1MarkBit,
                         kRfv1MarkBit, kRpv1MarkBit, kSet1MarkBit, kRts1MarkBit,
                         kRam1MarkBit, kErr1MarkBit, kStartRequestBit, kStopRequestBit};

// Digit bytes a "SET1" frame may carry beyond "0".."9": the hex-like ":".."?", "@",
// letters, punctuation, control and high bytes.
const unsigned char kOddDigits[] = {':', ';', '<', '=', '>', '?', '@', 'A', 'B', 'F',
                                    'G', 'Z', 'a', 'z', ' ', '-', '.', '/', 0x00, 0x7F,
                                    0x80, 0xB9, 0xFF};

// Bytes the host owns and hands to the reply record as raw data.
char rawHostBytes[128];
const char kRawHostText[] = "raw bytes the host owns and lends to the reply record";

// A stand-in the host registers as its callback; the driver never calls it.
int callbackStandIn;

// What one step did and saw, and its value.
struct StepOutcome {
    std::string did;
    std::string saw;
    std::uint64_t value = 0;
};

struct ReplayRun {
    std::vector<StepOutcome> steps;
    std::map<std::string, int> covered;  // what the stream exercised, by name
    std::vector<std::string> faults;     // broken invariants, with their step
};

class Replay {
public:
    explicit Replay(harness::Library &lib) : lib_(lib), random_(kSeed) {}

    ReplayRun run(int steps)
    {
        std::memcpy(rawHostBytes, kRawHostText, sizeof kRawHostText);
        for (int i = 0; i < steps; ++i) {
            index_ = i;
            Step s;
            if (i == 0)
                setUp(s);
            else
                hostStep(s);
            const bool sound = regs_.guardsIntact();
            if (!sound)
                fault("a guard byte around the register areas changed");
            checkHeldValues();
            hashHeld(s.held);
            StepOutcome outcome;
            outcome.did = s.did;
            outcome.saw = s.saw.str();
            outcome.value = (std::uint64_t(s.returned.folded()) << 32) | s.held.folded();
            run_.steps.push_back(outcome);
        }
        return run_;
    }

private:
    struct Step {
        std::string did;
        std::ostringstream saw;
        Hash returned;
        Hash held;
    };

    struct Kept {
        QByteArray array;     // the host's reference
        QByteArray snapshot;  // a deep copy of what it held when taken
    };

    void cover(const std::string &what) { ++run_.covered[what]; }
    void fault(const std::string &what)
    {
        if (run_.faults.size() < 10)
            run_.faults.push_back("step " + std::to_string(index_) + ": " + what);
    }

    // ---- the host's set-up and its turn between calls

    void setUp(Step &s)
    {
        std::memset(&info_, 0x77, sizeof info_);
        lib_.api.SetComInfo(&info_);
        lib_.api.RegistCallBackFuncIntf(&callbackStandIn, &callbackStandIn);
        regs_.setWord(kRti1TemperatureWord, -5);
        regs_.setWord(kRtv1TemperatureWord, 253);
        regs_.setWord(kRpv1PressureWord, 123);
        regs_.setWord(kRfv1FlowWord, 5);
        regs_.setWord(kRts1TemperatureWord, 1234);
        for (int bit : {kAlarm1Bit, kAlarm6Bit, kAlarm7Bit, kAlarm8Bit})
            regs_.bits()[bit] = 1;
        regs_.bits()[kGateBit] = 1;
        lib_.api.FlashLocalRegister(regs_.bits(), regs_.words(), harness::Registers::kWordCount);
        s.did = "set-up: SetComInfo on a record of 0x77 bytes, RegistCallBackFuncIntf, words 0 -5, "
                "2 253, 4 123, 6 5, 21 1234, alarm bits 1 6 7 8, gate 1, FlashLocalRegister";
        s.saw << "ComInfo fields 40 " << info_.fieldAt40 << ", 52 " << info_.fieldAt52 << ", 68 "
              << info_.fieldAt68;
        s.returned.tag('S');
    }

    void hostStep(Step &s)
    {
        hostTurn(s);
        const std::vector<std::uint8_t> bitsBefore = regs_.bitImage();
        const std::vector<std::uint16_t> wordsBefore = regs_.wordImage();
        const int kind = random_.below(100);
        if (kind < 70)
            lineStep(s);
        else if (kind < 78)
            oddDataComStep(s);
        else if (kind < 86)
            registerDataStep(s);
        else if (kind < 94)
            varListStep(s);
        else if (kind < 97)
            replyAgainStep(s);
        else
            otherEntryPointsStep(s);
        noteDriverChanges(s, bitsBefore, wordsBefore);
    }

    void hostTurn(Step &s)
    {
        std::vector<std::string> acts;
        if (random_.percent(25)) {
            const int n = 1 + random_.below(3);
            for (int i = 0; i < n; ++i)
                acts.push_back(hostWrite());
        }
        std::uint8_t &gate = regs_.bits()[kGateBit];
        if (gate == 1 && random_.percent(5)) {
            static const std::uint8_t closed[] = {0, 2, 255};
            gate = closed[random_.below(3)];
            acts.push_back("gate " + std::to_string(gate));
            cover("gate " + std::to_string(gate));
        } else if (gate != 1 && random_.percent(30)) {
            gate = 1;
            acts.push_back("gate 1");
            cover("gate 1 again");
        }
        if (!kept_.empty() && random_.percent(6)) {
            kept_.erase(kept_.begin());
            acts.push_back("drops its oldest reply copy");
        }
        if (assignedHeld_ && random_.percent(10)) {
            assigned_ = Kept();
            assignedHeld_ = false;
            acts.push_back("drops the array it assigned");
        }
        if (!otherData_.array.isNull() && random_.percent(10)) {
            otherData_ = Kept();
            acts.push_back("drops its second reference to the register data array");
        }
        if (!listCopy_.isEmpty() && random_.percent(10)) {
            listCopy_ = QList<VarRecord>();
            acts.push_back("drops its copy of the list");
        }
        if (!acts.empty())
            s.did = "host: " + join(acts, ", ") + "; ";
    }

    int wordValue()
    {
        if (random_.percent(70))
            return kWordValues[random_.below(int(sizeof kWordValues / sizeof kWordValues[0]))];
        return int(random_.next() >> 48);
    }

    std::string hostWrite()
    {
        const int what = random_.below(10);
        if (what < 4) {
            const int word = kMappedWords[random_.below(6)];
            const int value = wordValue();
            regs_.setWord(word, value);
            if (value == -32768 || value == 32767 || value == 65535)
                cover("word " + std::to_string(value));
            return "word " + std::to_string(word) + " = " + std::to_string(value);
        }
        if (what == 4) {
            const int word = random_.below(harness::Registers::kWordCount);
            const int value = wordValue();
            regs_.setWord(word, value);
            return "word " + std::to_string(word) + " = " + std::to_string(value);
        }
        if (what < 7) {
            const int bit = 1 + random_.below(8);  // 4 and 5 too, which no reply reports
            int value;
            if (random_.percent(80)) {
                value = random_.below(2);
            } else {
                value = random_.byte();
                if (value > 1)
                    cover("alarm byte above 1");
            }
            regs_.bits()[bit] = std::uint8_t(value);
            return "bit " + std::to_string(bit) + " = " + std::to_string(value);
        }
        if (what < 9) {
            cover("marks cleared");
            if (random_.percent(30)) {
                for (int bit : kMarkBits)
                    regs_.bits()[bit] = 0;
                return "every mark and request cleared";
            }
            const int bit = kMarkBits[random_.below(int(sizeof kMarkBits / sizeof kMarkBits[0]))];
            regs_.bits()[bit] = 0;
            return "bit " + std::to_string(bit) + " = 0";
        }
        int bit = random_.below(harness::Registers::kBitCount);
        if (bit == kGateBit)
            bit = harness::Registers::kBitCount - 1;
        const int value = random_.byte();
        regs_.bits()[bit] = std::uint8_t(value);
        return "bit " + std::to_string(bit) + " = " + std::to_string(value);
    }

    // ---- frames

    char digitByte()
    {
        if (random_.percent(75))
            return char('0' + random_.below(10));
        cover("SET1 odd digit");
        return char(kOddDigits[random_.below(int(sizeof kOddDigits))]);
    }

    // A byte at a position of "SET1" that is not examined: mostly what a master sends.
    char fillerByte(char usual)
    {
        if (random_.percent(90))
            return usual;
        cover("SET1 odd filler");
        return char(random_.byte());
    }

    QByteArray requestFrame(const Request &r)
    {
        QByteArray f(r.keyword);
        if (r.size == 11) {
            f.append(fillerByte(' '));
            f.append(digitByte());
            f.append(digitByte());
            f.append(fillerByte('.'));
            f.append(digitByte());
        } else if (r.size == 12) {
            f.append(fillerByte(' '));
            f.append(fillerByte('-'));
            f.append(digitByte());
            f.append(digitByte());
            f.append(fillerByte('.'));
            f.append(digitByte());
        }
        f.append("\r\n");
        return f;
    }

    const Request &anyRequest() { return kRequests[random_.below(kRequestCount)]; }

    // A line as the master sends it, named for the step's description.
    QByteArray line(std::string &name)
    {
        const int kind = random_.below(100);
        if (kind < 62) {
            const Request &r = anyRequest();
            name = "request";
            cover("request " + std::string(r.keyword) + " " + std::to_string(r.size));
            return requestFrame(r);
        }
        if (kind < 70) {
            QByteArray f;
            switch (random_.below(5)) {
            case 0:  // lower case
                f = requestFrame(anyRequest()).toLower();
                break;
            case 1: {  // fourth byte other than "1"
                f = requestFrame(anyRequest());
                char fourth = char('0' + random_.below(10));
                if (fourth == '1')
                    fourth = '2';
                f[3] = fourth;
                break;
            }
            case 2:  // four letters that are no keyword
                for (int i = 0; i < 4; ++i)
                    f.append(char('A' + random_.below(26)));
                f.append("\r\n");
                break;
            case 3: {  // a keyword in another request's shape
                const Request &r = anyRequest();
                const Request &shape = kRequests[r.size == 6 ? 9 + random_.below(2) : random_.below(9)];
                f = requestFrame(shape);
                f.replace(0, 4, QByteArray(r.keyword, 4));
                cover("keyword in another shape");
                name = "keyword in another shape";
                return f;
            }
            default: {  // a request padded past its shape, to a size no request has
                const Request &r = anyRequest();
                f = requestFrame(r.size == 11 ? kRequests[10] : r);
                const int extra = 1 + random_.below(4);
                for (int i = 0; i < extra; ++i)
                    f.insert(f.size() - 2, char(random_.byte()));
                cover("padded past its shape");
                break;
            }
            }
            cover("unknown keyword");
            name = "unknown keyword";
            return f;
        }
        if (kind < 80) {
            QByteArray f;
            const int n = 1 + random_.below(24);
            for (int i = 0; i < n; ++i)
                f.append(char(random_.byte()));
            name = "garbage";
            cover("garbage");
            if (n >= 2 && random_.percent(40)) {
                f[n - 2] = '\r';
                f[n - 1] = '\n';
                cover("garbage ending in CR LF");
                name = "garbage ending in CR LF";
            }
            return f;
        }
        QByteArray f = requestFrame(anyRequest());
        if (kind < 86) {
            f.chop(1);
            name = "missing LF";
            cover(name);
        } else if (kind < 91) {
            if (random_.percent(50))
                f.remove(f.size() - 2, 1);
            else
                f.replace(f.size() - 2, 2, QByteArray("\n\r"));
            name = "missing CR";
            cover(name);
        } else {
            f.truncate(1 + random_.below(f.size() - 1));
            name = "cut short";
            cover(name);
        }
        return f;
    }

    // The next chunk of the current line into the host's gathered bytes, and DataCom
    // on them, as the host's loop does after every read.
    void lineStep(Step &s)
    {
        if (chunks_.empty()) {
            if (!gathered_.isEmpty()) {
                // The line ended without a whole frame: the host drops what it
                // gathered before the next one, so every call starts at a request.
                s.did += "host drops " + std::to_string(gathered_.size()) + " leftover bytes; ";
                gathered_.clear();
                cover("leftover dropped");
            }
            const QByteArray bytes = line(lineName_);
            lineName_ += " " + quoted(bytes);
            std::vector<int> cuts;
            if (bytes.size() > 1 && random_.percent(35)) {
                const int n = 1 + random_.below(3);
                for (int i = 0; i < n; ++i)
                    cuts.push_back(1 + random_.below(bytes.size() - 1));
                std::sort(cuts.begin(), cuts.end());
                cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
                cover("in chunks");
            }
            int from = 0;
            for (int cut : cuts) {
                chunks_.push_back(bytes.mid(from, cut - from));
                from = cut;
            }
            chunks_.push_back(bytes.mid(from));
            chunkCount_ = int(chunks_.size());
        }
        gathered_.append(chunks_.front());
        chunks_.erase(chunks_.begin());
        s.did += "DataCom(" + quoted(gathered_) + ", " + std::to_string(gathered_.size()) + "), " + lineName_;
        if (chunkCount_ > 1)
            s.did += ", chunk " + std::to_string(chunkCount_ - int(chunks_.size())) + " of " +
                     std::to_string(chunkCount_);
        dataCom(s, &gathered_, gathered_.size());
        if (frameDone_ == 1)
            gathered_.clear();
    }

    // Calls whose count or array the completion rule turns down, or that hold more
    // than the frame: on an array of the host's own, not its gathered bytes.
    void oddDataComStep(Step &s)
    {
        QByteArray array = requestFrame(anyRequest());
        int count = array.size();
        const QByteArray *given = &array;
        std::string what;
        switch (random_.below(9)) {
        case 0:
            count = array.size() + 1 + random_.below(3);
            what = "count past the array";
            break;
        case 1:
            count = INT_MAX;
            what = "count past the array";
            break;
        case 2: {
            static const int negative[] = {-1, -6, INT_MIN};
            const int pick = random_.below(4);
            count = pick < 3 ? negative[pick] : -1 - random_.below(1000);
            what = "count negative";
            break;
        }
        case 3:
            count = 0;
            what = "count zero";
            break;
        case 4:
            count = random_.below(array.size());
            what = "count short of the array";
            break;
        case 5: {
            // A whole frame counted, stale bytes after it in the array.
            const int extra = 1 + random_.below(6);
            for (int i = 0; i < extra; ++i)
                array.append(random_.percent(50) ? '\0' : char(random_.byte()));
            what = "whole frame before more bytes";
            break;
        }
        case 6:
            given = nullptr;
            count = 6;
            what = "null array pointer";
            break;
        case 7:
            array = QByteArray();
            count = random_.percent(50) ? 0 : 6;
            what = "null byte array";
            break;
        default:
            // The frame's own count on an array that lost its last byte: one past it.
            array.truncate(array.size() - 1);
            what = "count past the array";
            break;
        }
        cover(what);
        if (given)
            s.did += "DataCom(" + quoted(array) + " (" + std::to_string(array.size()) + " bytes), " +
                     std::to_string(count) + "), " + what;
        else
            s.did += "DataCom(null, " + std::to_string(count) + "), " + what;
        dataCom(s, given, count);
    }

    void dataCom(Step &s, const QByteArray *array, int count)
    {
        const QByteArray snapshot = array ? QByteArray(array->constData(), array->size()) : QByteArray();
        const bool wasNull = array && array->isNull();
        const ResultRecord *result = static_cast<const ResultRecord *>(lib_.api.DataCom(array, count));
        Hash &h = s.returned;
        h.tag('D');
        frame_ = nullptr;
        if (!result) {
            fault("DataCom returned null");
            frameDone_ = -1;
            s.saw << "DataCom returned null";
            return;
        }
        if (!firstResult_)
            firstResult_ = result;
        h.flag(result == firstResult_);
        h.i32(result->frameDone);
        h.raw(result->hostFields0, int(sizeof result->hostFields0));
        h.raw(result->hostFields32, int(sizeof result->hostFields32));
        h.text(result->hostText1);
        h.text(result->hostText2);
        h.bytes(result->hostBytes);
        frameDone_ = result->frameDone;
        s.saw << "frameDone " << result->frameDone;
        if (result != firstResult_)
            s.saw << " (another result record)";
        if (array && (*array != snapshot || array->isNull() != wasNull))
            fault("DataCom changed the host's byte array");

        frame_ = static_cast<FrameRecord *>(lib_.api.ComCommunication());
        hashFrame(s, frame_);
        if (!frame_)
            return;
        if (array && array->size() >= 4)
            cover("answered " + std::string(array->constData(), 4) + " " + std::to_string(array->size()));
        if (frame_->length != frame_->data.size() || !frame_->data.endsWith("\r\n"))
            fault("a reply whose length or line end is wrong");
        hostHandlesReply(s);
    }

    void hashFrame(Step &s, const FrameRecord *frame)
    {
        Hash &h = s.returned;
        h.tag('F');
        h.flag(frame != nullptr);
        if (!frame) {
            s.saw << ", no reply";
            return;
        }
        h.bytes(frame->data);
        h.i32(frame->length);
        for (qint32 v : frame->hostFields8)
            h.i32(v);
        h.text(frame->hostText1);
        h.text(frame->hostText2);
        for (qint32 v : frame->hostFields52)
            h.i32(v);
        h.bytes(frame->hostBytes);
        for (qint32 v : frame->hostFields80)
            h.i32(v);
        s.saw << ", reply " << quoted(frame->data) << " length " << frame->length;
        if (!frame->hostText1.isNull() || !frame->hostText2.isNull() || !frame->hostBytes.isNull())
            s.saw << ", record texts " << text(frame->hostText1) << " " << text(frame->hostText2)
                  << " bytes " << quoted(frame->hostBytes);
    }

    // What the host does with a queued reply before its next DataCom.
    void hostHandlesReply(Step &s)
    {
        FrameRecord &frame = *frame_;
        std::vector<std::string> acts;
        if (random_.percent(15)) {
            Kept k;
            k.array = frame.data;
            k.snapshot = QByteArray(frame.data.constData(), frame.data.size());
            kept_.push_back(k);
            if (kept_.size() > 3)
                kept_.erase(kept_.begin());
            acts.push_back("keeps a copy of the reply");
            cover("reply copy kept");
        }
        if (random_.percent(8)) {
            QByteArray own;
            std::string what;
            switch (random_.below(7)) {
            case 0: own = QByteArray("host"); what = "\"host\""; break;
            case 1: own = QByteArray(20, 'h'); what = "20 bytes"; break;
            case 2: own = QByteArray(300, 'H'); what = "300 bytes"; break;
            case 3: own = QByteArray(); what = "a null array"; break;
            case 4: own = QByteArray("", 0); what = "an empty array"; break;
            case 5: own = QByteArray::fromRawData(rawHostBytes, 5); what = "5 raw bytes"; break;
            default: own = QByteArray::fromRawData(rawHostBytes, 20); what = "20 raw bytes"; break;
            }
            if (what.find("raw") != std::string::npos)
                cover("raw data assigned");
            frame.data = own;
            cover("host array assigned");
            if (random_.percent(50)) {
                assigned_.array = own;
                assigned_.snapshot = QByteArray(own.constData(), own.size());
                assignedHeld_ = true;
                what += ", keeping it";
                cover("host array assigned and kept");
            }
            acts.push_back("assigns " + what + " to the record's data");
        }
        if (random_.percent(3)) {
            static const int lengths[] = {0, 99, -1};
            frame.length = lengths[random_.below(3)];
            acts.push_back("writes length " + std::to_string(frame.length));
        }
        if (random_.percent(3)) {
            frame.hostText1 = QString::fromLatin1("note");
            frame.hostFields8[2] = 7;
            frame.hostFields80[0] = -7;
            frame.hostBytes = QByteArray("host");
            acts.push_back("writes its own values into the record's other fields");
            cover("record fields written");
        }
        if (!acts.empty())
            s.did += "; then the host " + join(acts, ", ");
    }

    // The queued reply read once more between two DataCom calls.
    void replyAgainStep(Step &s)
    {
        s.did += "ComCommunication again";
        cover("ComCommunication again");
        s.saw << "again";
        frame_ = static_cast<FrameRecord *>(lib_.api.ComCommunication());
        hashFrame(s, frame_);
    }

    // ---- the other entry points

    void registerDataStep(Step &s)
    {
        std::string array;
        QByteArray *given = &regData_;
        switch (random_.below(7)) {
        case 0: regData_ = QByteArray(); array = "a null array"; break;
        case 1: regData_ = QByteArray("", 0); array = "an empty array"; break;
        case 2: regData_ = QByteArray("previous contents"); array = "\"previous contents\""; break;
        case 3: regData_ = QByteArray(50, 'x'); array = "50 bytes"; break;
        case 4:
            regData_ = QByteArray("shared contents");
            otherData_.array = regData_;
            otherData_.snapshot = QByteArray(regData_.constData(), regData_.size());
            array = "\"shared contents\", a second reference kept";
            cover("GetRegisterData shared array");
            break;
        case 5:
            if (random_.percent(40)) {
                given = nullptr;
                array = "null";
                cover("GetRegisterData null array");
                break;
            }
            array = "the array as the last call left it";
            break;
        default: array = "the array as the last call left it"; break;
        }
        int n;
        const int kind = random_.below(10);
        if (kind == 0) {
            static const int negative[] = {INT_MIN, -1, -5};
            const int pick = random_.below(4);
            n = pick < 3 ? negative[pick] : -1 - random_.below(100000);
            cover("GetRegisterData n negative");
        } else if (kind == 1) {
            n = 0;
            cover("GetRegisterData n zero");
        } else if (kind < 5) {
            n = 1 + random_.below(8);
            cover("GetRegisterData n small");
        } else if (kind < 8) {
            n = 100 + random_.below(301);
            cover("GetRegisterData n hundreds");
        } else if (kind == 8) {
            // Twice these does not fit 32 bits: refused before any allocation.
            n = random_.percent(50) ? (1 << 30) : INT_MAX;
            cover("GetRegisterData n past 32 bits");
        } else {
            n = 9 + random_.below(91);
        }
        std::int32_t ignored[4];
        for (std::int32_t &v : ignored)
            v = random_.int32();
        const std::int32_t r =
            lib_.api.GetRegisterData(ignored[0], ignored[1], ignored[2], ignored[3], given, n);
        s.did += "GetRegisterData(n " + std::to_string(n) + ") on " + array;
        Hash &h = s.returned;
        h.tag('G');
        h.i32(r);
        h.flag(given != nullptr);
        h.bytes(regData_);
        int zeros = 0;
        for (int i = 0; i < regData_.size(); ++i)
            zeros += regData_.at(i) == '\0';
        s.saw << "returned " << r << ", array of " << regData_.size() << " bytes (" << zeros << " zero)"
              << (regData_.isNull() ? ", null" : "") << (regData_.isEmpty() ? ", empty" : "");
    }

    VarRecord varRecord()
    {
        static const char *const names[] = {"temperature", "pressure", "flow", "set value", "alarm"};
        VarRecord v{};
        for (quint8 &f : v.hostFlags)
            f = random_.byte();
        const char *name = names[random_.below(5)];
        const int number = random_.below(100);
        v.hostText1 = QString::fromLatin1(name) + QString::number(number);
        v.hostText2 = random_.percent(50) ? QString() : QString::fromLatin1("0.1");
        v.hostText3 = random_.percent(50) ? QString::fromLatin1("") : QString::fromLatin1("unit");
        v.hostField16 = random_.int32();
        return v;
    }

    QList<VarRecord> varList()
    {
        QList<VarRecord> list;
        const int n = 1 + random_.below(3);
        for (int i = 0; i < n; ++i)
            list.append(varRecord());
        cover("ReCreatReadVarList list of " + std::to_string(n));
        return list;
    }

    void varListStep(Step &s)
    {
        QList<VarRecord> fresh;
        QList<VarRecord> *given = &list_;
        std::string what;
        switch (random_.below(6)) {
        case 0:
            given = &fresh;
            what = "a fresh empty list";
            cover("ReCreatReadVarList empty list");
            break;
        case 1:
            what = "the host's list as it is (" + std::to_string(list_.size()) + " records)";
            if (list_.isEmpty())
                cover("ReCreatReadVarList empty list");
            break;
        case 2:
        case 3:
            list_ = varList();
            what = "a list of " + std::to_string(list_.size()) + " records";
            break;
        case 4:
            list_ = varList();
            listCopy_ = list_;
            what = "a list of " + std::to_string(list_.size()) + " records the host also keeps a copy of";
            cover("ReCreatReadVarList list copy kept");
            break;
        default:
            given = nullptr;
            what = "null";
            cover("ReCreatReadVarList null list");
            break;
        }
        const std::int32_t r = lib_.api.ReCreatReadVarList(given);
        s.did += "ReCreatReadVarList on " + what;
        Hash &h = s.returned;
        h.tag('L');
        h.i32(r);
        h.flag(given != nullptr);
        if (given) {
            h.flag(given->isEmpty());
            h.u32(std::uint32_t(given->size()));
        }
        s.saw << "returned " << r;
        if (given)
            s.saw << ", list of " << given->size();
    }

    void otherEntryPointsStep(Step &s)
    {
        std::vector<std::string> calls;
        switch (random_.below(4)) {
        case 0: {
            const std::uint8_t fill = random_.byte();
            std::memset(&info_, fill, sizeof info_);
            lib_.api.SetComInfo(&info_);
            calls.push_back("SetComInfo on a record of " + std::to_string(fill) + " bytes");
            break;
        }
        case 1:
            lib_.api.SetComInfo(nullptr);
            calls.push_back("SetComInfo(null)");
            cover("SetComInfo null");
            break;
        case 2:
            lib_.api.RegistCallBackFuncIntf(&callbackStandIn, nullptr);
            calls.push_back("RegistCallBackFuncIntf");
            break;
        default:
            break;
        }
        const harness::NoArgFn stubs[] = {lib_.api.SetRegisterData, lib_.api.AddListReadVar,
                                       lib_.api.AddListWriteVar, lib_.api.AddListOnceReadVar,
                                       lib_.api.PLCAddressChangeIntef, lib_.api.QueryFinishFlag};
        Hash &h = s.returned;
        h.tag('O');
        s.saw << "returned";
        for (harness::NoArgFn stub : stubs) {
            const std::int32_t r = stub();
            h.i32(r);
            s.saw << " " << r;
        }
        calls.push_back("the five unused entry points and QueryFinishFlag");
        s.did += join(calls, ", ");
        cover("other entry points");
    }

    // ---- what the host holds

    void checkHeldValues()
    {
        for (const Kept &k : kept_) {
            if (k.array != k.snapshot)
                fault("a reply copy the host kept changed");
        }
        if (assignedHeld_ && assigned_.array != assigned_.snapshot)
            fault("an array the host assigned to the reply record changed");
        if (otherData_.array != otherData_.snapshot)
            fault("the host's second reference to the register data array changed");
        if (std::memcmp(rawHostBytes, kRawHostText, sizeof kRawHostText) != 0)
            fault("the raw bytes the host lent changed");
    }

    void hashHeld(Hash &h)
    {
        h.tag('B');
        for (std::uint8_t b : regs_.bitImage())
            h.byte(b);
        h.tag('W');
        for (std::uint16_t w : regs_.wordImage())
            h.u16(w);
        h.tag('C');
        h.raw(info_.hostFields0, int(sizeof info_.hostFields0));
        h.i32(info_.fieldAt40);
        h.raw(info_.hostFields44, int(sizeof info_.hostFields44));
        h.i32(info_.fieldAt52);
        h.raw(info_.hostFields56, int(sizeof info_.hostFields56));
        h.i32(info_.fieldAt68);
        h.tag('H');
        h.bytes(gathered_);
        h.tag('K');
        h.u32(std::uint32_t(kept_.size()));
        for (const Kept &k : kept_)
            h.bytes(k.array);
        h.tag('A');
        h.flag(assignedHeld_);
        if (assignedHeld_)
            h.bytes(assigned_.array);
        h.raw(rawHostBytes, int(sizeof rawHostBytes));
        h.tag('G');
        h.bytes(otherData_.array);
        h.tag('L');
        h.u32(std::uint32_t(listCopy_.size()));
        for (const VarRecord &v : listCopy_) {
            h.raw(v.hostFlags, int(sizeof v.hostFlags));
            h.text(v.hostText1);
            h.text(v.hostText2);
            h.text(v.hostText3);
            h.i32(v.hostField16);
        }
    }

    // The registers the driver changed in this step, for the description.
    void noteDriverChanges(Step &s, const std::vector<std::uint8_t> &bitsBefore,
                           const std::vector<std::uint16_t> &wordsBefore)
    {
        const std::vector<std::uint8_t> bits = regs_.bitImage();
        const std::vector<std::uint16_t> words = regs_.wordImage();
        std::vector<std::string> changes;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (bits[i] != bitsBefore[i])
                changes.push_back("bit " + std::to_string(int(i) - harness::Registers::kGuard) + " " +
                                  std::to_string(bitsBefore[i]) + " -> " + std::to_string(bits[i]));
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] != wordsBefore[i])
                changes.push_back("word " + std::to_string(int(i) - harness::Registers::kGuard) + " " +
                                  std::to_string(std::int16_t(wordsBefore[i])) + " -> " +
                                  std::to_string(std::int16_t(words[i])));
        }
        if (!changes.empty())
            s.saw << "; the driver wrote " << join(changes, ", ");
    }

    harness::Library &lib_;
    Random random_;
    int index_ = 0;
    ReplayRun run_;

    harness::Registers regs_;
    ComInfo info_;
    const ResultRecord *firstResult_ = nullptr;  // compared, never hashed
    FrameRecord *frame_ = nullptr;              // the latest ComCommunication's answer
    int frameDone_ = 0;

    QByteArray gathered_;                // received bytes the host has not cleared
    std::vector<QByteArray> chunks_;     // the rest of the line being received
    std::string lineName_;
    int chunkCount_ = 0;

    std::vector<Kept> kept_;             // reply copies the host keeps
    Kept assigned_;                      // an array it assigned to the record and keeps
    bool assignedHeld_ = false;
    QByteArray regData_;                 // its GetRegisterData array
    Kept otherData_;                     // a second reference to that array
    QList<VarRecord> list_;              // its read-variable list
    QList<VarRecord> listCopy_;          // a copy it keeps of that list
};

// The first step whose value differs, and how many do.
struct Comparison {
    int first = -1;  // -1: every step as recorded
    int differing = 0;
    std::vector<int> next;  // a few differing steps after the first
};

Comparison compare(const std::vector<std::uint64_t> &actual, const std::vector<std::uint64_t> &expected)
{
    Comparison c;
    const std::size_t longest = std::max(actual.size(), expected.size());
    for (std::size_t i = 0; i < longest; ++i) {
        if (i < actual.size() && i < expected.size() && actual[i] == expected[i])
            continue;
        ++c.differing;
        if (c.first < 0)
            c.first = int(i);
        else if (c.next.size() < 8)
            c.next.push_back(int(i));
    }
    return c;
}

std::string report(const Comparison &c, const ReplayRun &run, const std::vector<std::uint64_t> &expected)
{
    std::ostringstream out;
    const std::size_t i = std::size_t(c.first);
    out << "step " << c.first << " differs from the recorded baseline (tests/driver_replay_expected.inc, "
        << expected.size() << " steps; this replay made " << run.steps.size() << ")\n";
    if (i >= run.steps.size() || i >= expected.size()) {
        out << "  one of the two ends before it: the stream or the baseline changed length; "
               "write the baseline anew\n";
    } else {
        const StepOutcome &step = run.steps[i];
        const std::uint64_t recordedValue = expected[i];
        const bool returned = (recordedValue >> 32) != (step.value >> 32);
        const bool held = (recordedValue & 0xFFFFFFFFu) != (step.value & 0xFFFFFFFFu);
        out << "  what the step did: " << step.did << "\n";
        if (returned)
            out << "  differs: what the calls returned (frameDone, the reply record's data, length and "
                   "fields, return values, GetRegisterData's array, the list's size)\n";
        if (held)
            out << "  differs: what the host holds (bit and word areas with guards, ComInfo, gathered bytes, "
                   "kept reply copies and arrays, the list copy)\n";
        out << "  what this build saw: " << step.saw << "\n";
        if (i > 0)
            out << "  the step before: " << run.steps[i - 1].did << " -> " << run.steps[i - 1].saw << "\n";
        out << "  recorded " << hex64(recordedValue) << ", this build " << hex64(step.value) << "\n";
    }
    out << "  " << c.differing << " steps differ in all";
    if (!c.next.empty()) {
        out << "; the next ones:";
        for (int n : c.next)
            out << " " << n;
    }
    return out.str();
}

std::vector<std::uint64_t> valuesOf(const ReplayRun &run)
{
    std::vector<std::uint64_t> values;
    for (const StepOutcome &s : run.steps)
        values.push_back(s.value);
    return values;
}

bool writeBaseline(const std::string &path, const ReplayRun &run)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << "// The replay's recorded baseline: one value per step of the stream in\n"
           "// tests/driver_replay_test.cpp, "
        << run.steps.size() << " steps from seed " << hex64(kSeed)
        << ". The high 32\n"
           "// bits hash what the calls returned, the low 32 what the host holds. Written by that\n"
           "// test with QUORVANE_REPLAY_WRITE set; write it anew rather than edit it.\n";
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
        if (i % 100 == 0)
            out << "// step " << i << "\n";
        out << hex64(run.steps[i].value) << "ULL,\n";
    }
    out.close();
    return !out.fail();
}

ReplayRun replayOnce()
{
    Replay replay(harness::sharedLibrary());
    return replay.run(kSteps);
}

// What the stream must exercise; a change to it that loses one of these fails here.
const char *const kCoverage[] = {
    "answered STR1 6", "answered STP1 6", "answered RTV1 6", "answered RTI1 6",
    "answered RTS1 6", "answered RFV1 6", "answered RPV1 6", "answered RAM1 6",
    "answered ERR1 6", "answered SET1 11", "answered SET1 12",
    "SET1 odd digit", "SET1 odd filler", "unknown keyword", "keyword in another shape",
    "padded past its shape",
    "garbage", "garbage ending in CR LF", "missing LF", "missing CR", "cut short",
    "in chunks", "leftover dropped",
    "count past the array", "count negative", "count zero", "count short of the array",
    "whole frame before more bytes", "null array pointer", "null byte array",
    "gate 0", "gate 2", "gate 255", "gate 1 again",
    "word -32768", "word 32767", "word 65535", "alarm byte above 1", "marks cleared",
    "reply copy kept", "host array assigned", "host array assigned and kept",
    "raw data assigned", "record fields written", "ComCommunication again",
    "GetRegisterData n negative", "GetRegisterData n zero", "GetRegisterData n small",
    "GetRegisterData n hundreds", "GetRegisterData n past 32 bits",
    "GetRegisterData null array", "GetRegisterData shared array",
    "ReCreatReadVarList empty list", "ReCreatReadVarList list of 1",
    "ReCreatReadVarList list of 2", "ReCreatReadVarList list of 3",
    "ReCreatReadVarList list copy kept", "ReCreatReadVarList null list",
    "other entry points", "SetComInfo null",
};

TEST(Replay, EveryStepAsRecorded)
{
    harness::Library &lib = harness::sharedLibrary();
    ASSERT_TRUE(lib.loaded()) << lib.error();
    ASSERT_TRUE(lib.missing().empty());

    const ReplayRun run = replayOnce();
    ASSERT_EQ(run.steps.size(), std::size_t(kSteps));
    for (const std::string &f : run.faults)
        ADD_FAILURE() << f;
    for (const char *what : kCoverage) {
        const auto it = run.covered.find(what);
        EXPECT_TRUE(it != run.covered.end() && it->second > 0) << "the stream never had: " << what;
    }

    if (const char *path = std::getenv("QUORVANE_REPLAY_WRITE")) {
        ASSERT_TRUE(run.faults.empty()) << "no baseline is written from a run with broken invariants";
        ASSERT_TRUE(writeBaseline(path, run)) << "could not write " << path;
        std::cout << "wrote " << run.steps.size() << " step values to " << path << "\n";
        return;
    }

    const Comparison c = compare(valuesOf(run), recorded());
    EXPECT_EQ(c.first, -1) << report(c, run, recorded());
}

// The comparison can fail: one bit flipped in the first recorded value (in memory) is
// reported as a difference at step 0, and named so in the report.
TEST(Replay, FlippedRecordedBitIsReported)
{
    ASSERT_TRUE(harness::sharedLibrary().loaded()) << harness::sharedLibrary().error();
    ASSERT_TRUE(harness::sharedLibrary().missing().empty());
    ASSERT_FALSE(recorded().empty());
    const ReplayRun run = replayOnce();
    const std::vector<std::uint64_t> actual = valuesOf(run);

    std::vector<std::uint64_t> flipped = recorded();
    flipped[0] ^= 1;
    const Comparison c = compare(actual, flipped);
    EXPECT_EQ(c.first, 0);
    EXPECT_GE(c.differing, 1);
    const std::string message = report(c, run, flipped);
    EXPECT_EQ(message.rfind("step 0 differs", 0), 0u) << message;
    EXPECT_NE(message.find(run.steps[0].did), std::string::npos) << message;
    EXPECT_NE(message.find("what the host holds"), std::string::npos) << message;
}

} // namespace
