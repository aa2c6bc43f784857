// What a request must do, written from README.md's protocol and register tables and
// nothing of the driver's code: the marks a frame sets, the set value it stores and the
// exact reply it gets, or that it gets nothing. The host-contract target compares the
// loaded library with this after every DataCom call.
#pragma once

#include "interface/register_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace contract {

using namespace quorvane;

// What the README leaves open is not predicted: the set value of digit bytes outside
// "0" to "?" and "A" to "F", and the alarm code of alarm bytes other than 0 and 1.
struct Answer {
    bool frameDone = false;
    bool replies = false;
    std::string reply;              // when exact
    bool replyExact = true;         // false: only its shape is known
    std::vector<int> marks;
    bool setsValue = false;
    std::optional<std::int16_t> setValue;  // when known
};

// The README's rule: more than five counted bytes, no more than the array holds, the
// last two counted CR LF.
inline bool completes(const char *bytes, int size, std::int32_t count)
{
    return bytes && count > 5 && count <= size && bytes[count - 2] == '\r' && bytes[count - 1] == '\n';
}

// A digit byte: "0".."9", ":".."?" give 10 to 15, "A" adds 10; nullopt where the
// README says nothing.
inline std::optional<int> digitValue(char c)
{
    if (c >= '0' && c <= '?')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

inline std::string tenths(unsigned m, int places)
{
    std::string s;
    if (places == 3)
        s += char('0' + m / 100 % 10);
    s += char('0' + m / 10 % 10);
    s += '.';
    s += char('0' + m % 10);
    return s;
}

inline std::string temperature(std::uint16_t word)
{
    const int v = std::int16_t(word);
    const unsigned m = unsigned(v < 0 ? -v : v);
    return std::string(1, v < 0 ? '-' : '+') + tenths(m, 3) + " C$\r\n";
}

inline char hexDigit(int v) { return char(v < 10 ? '0' + v : 'A' + v - 10); }

// `bits` and `words` the host's areas at the call; `areas` whether any were handed over.
inline Answer expectedAnswer(const char *bytes, int size, std::int32_t count, const std::uint8_t *bits,
                             const std::uint16_t *words, bool areas)
{
    Answer a;
    a.frameDone = completes(bytes, size, count);
    if (!a.frameDone || !areas || bits[kGateBit] != 1)
        return a;
    const std::string keyword(bytes, 4);
    struct Row {
        const char *keyword;
        int size;
        std::vector<int> marks;
    };
    static const Row rows[] = {
        {"STR1", 6, {kStr1MarkBit, kStartRequestBit, kRfv1MarkBit}},
        {"STP1", 6, {kStp1MarkBit, kStopRequestBit, kRpv1MarkBit}},
        {"SET1", 11, {kSet1MarkBit}},
        {"SET1", 12, {kSet1MarkBit}},
        {"RTV1", 6, {kRtv1MarkBit}},
        {"RTI1", 6, {kRti1MarkBit}},
        {"RTS1", 6, {kRts1MarkBit}},
        {"RFV1", 6, {kRfv1MarkBit}},
        {"RPV1", 6, {kRpv1MarkBit}},
        {"RAM1", 6, {kRam1MarkBit}},
        {"ERR1", 6, {kErr1MarkBit}},
    };
    const Row *row = nullptr;
    for (const Row &r : rows) {
        if (keyword == r.keyword && size == r.size)
            row = &r;
    }
    if (!row)
        return a;
    a.replies = true;
    a.marks = row->marks;
    const int alarmIndex[6] = {kAlarm1Bit, kAlarm2Bit, kAlarm3Bit, kAlarm6Bit, kAlarm7Bit, kAlarm8Bit};
    bool anyAlarm = false, plainAlarms = true;
    for (int i : alarmIndex) {
        anyAlarm = anyAlarm || bits[i] != 0;
        plainAlarms = plainAlarms && bits[i] <= 1;
    }
    if (keyword == "SET1") {
        a.setsValue = true;
        const int at = size == 11 ? 5 : 6;  // hundreds, tens, a byte skipped, units
        const auto h = digitValue(bytes[at]), t = digitValue(bytes[at + 1]), u = digitValue(bytes[at + 3]);
        if (h && t && u)
            a.setValue = std::int16_t((size == 11 ? 1 : -1) * (100 * *h + 10 * *t + *u));
        a.reply = "$\r\n";
    } else if (keyword == "STR1" || keyword == "STP1") {
        a.reply = "$\r\n";
    } else if (keyword == "RTV1") {
        a.reply = temperature(words[kRtv1TemperatureWord]);
    } else if (keyword == "RTI1") {
        a.reply = temperature(words[kRti1TemperatureWord]);
    } else if (keyword == "RTS1") {
        a.reply = temperature(words[kRts1TemperatureWord]);
    } else if (keyword == "RFV1") {
        a.reply = tenths(words[kRfv1FlowWord], 3) + " L/min$\r\n";
    } else if (keyword == "RPV1") {
        a.reply = tenths(words[kRpv1PressureWord], 2) + " Bar$\r\n";
    } else if (keyword == "RAM1") {
        const int x = (bits[kAlarm8Bit] ? 1 : 0) + (bits[kAlarm6Bit] ? 2 : 0);
        const int z = (bits[kAlarm2Bit] ? 2 : 0) + (bits[kAlarm3Bit] ? 4 : 0) + (bits[kAlarm1Bit] ? 8 : 0);
        a.reply = std::string("AM") + hexDigit(x) + (bits[kAlarm7Bit] ? '8' : '0') + '0' + hexDigit(z) + "$\r\n";
        a.replyExact = plainAlarms;
    } else {
        a.reply = anyAlarm ? "!\r\n" : "$\r\n";
    }
    return a;
}

// A reply whose bytes are not predicted still has its layout's shape: "AM", three
// hex-like digits around a "0", "$" CR LF.
inline bool alarmCodeShape(const std::string &r)
{
    auto hexLike = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    return r.size() == 9 && r.compare(0, 2, "AM") == 0 && hexLike(r[2]) && hexLike(r[3]) && r[4] == '0'
        && hexLike(r[5]) && r.compare(6, 3, "$\r\n") == 0;
}

} // namespace contract
