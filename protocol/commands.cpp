#include "commands.h"

#include "replies.h"

#include <cstring>

namespace quorvane {

namespace {

// Register work a request carries beyond its mark bits.
typedef void (*RegisterWork)(const char *frame, const RegisterAreas &registers);

// Fills the reply from the registers; `word` is the row's source word, if any.
typedef int (*BuildReply)(const RegisterAreas &registers, int word, char *out);

const int kMaxMarks = 3;

struct Command {
    char keyword[kKeywordLength];
    int frameSize;
    int marks[kMaxMarks];  // bits set to 1, in this order; -1 ends the list
    RegisterWork work;     // null: no register work
    BuildReply reply;
    int word;              // word the reply reads, -1 when none
};

// "SET1": three digit bytes give the value in tenths; the frame's size gives the sign.
void storeSetValue(const char *frame, const RegisterAreas &registers, int hundredsAt, int sign)
{
    const int magnitude = 100 * digitValue(frame[hundredsAt])
                        + 10 * digitValue(frame[hundredsAt + 1])
                        + digitValue(frame[hundredsAt + 3]);
    registers.words[kSetValueWord] = static_cast<quint16>(sign * magnitude);
}

void storePositiveSetValue(const char *frame, const RegisterAreas &registers)
{
    storeSetValue(frame, registers, 5, +1);  // "SET1" ? h t ? u CR LF
}

void storeNegativeSetValue(const char *frame, const RegisterAreas &registers)
{
    storeSetValue(frame, registers, 6, -1);  // "SET1" ? ? h t ? u CR LF
}

AlarmBits alarmBits(const quint8 *bits)
{
    AlarmBits a = {bits[kAlarm1Bit], bits[kAlarm2Bit], bits[kAlarm3Bit],
                   bits[kAlarm6Bit], bits[kAlarm7Bit], bits[kAlarm8Bit]};
    return a;
}

int buildAck(const RegisterAreas &, int, char *out)
{
    return ackReply(out);
}

int buildTemperature(const RegisterAreas &registers, int word, char *out)
{
    return temperatureReply(static_cast<qint16>(registers.words[word]), out);
}

int buildFlow(const RegisterAreas &registers, int word, char *out)
{
    return flowReply(registers.words[word], out);
}

int buildPressure(const RegisterAreas &registers, int word, char *out)
{
    return pressureReply(registers.words[word], out);
}

int buildAlarmCode(const RegisterAreas &registers, int, char *out)
{
    return alarmCodeReply(alarmBits(registers.bits), out);
}

int buildStatus(const RegisterAreas &registers, int, char *out)
{
    return statusReply(alarmBits(registers.bits), out);
}

const int kNone = -1;

const Command kCommands[] = {
    // Control commands.
    {{'S', 'T', 'R', '1'}, kShortFrameSize, {kStr1MarkBit, kStartRequestBit, kRfv1MarkBit}, 0, buildAck, kNone},
    {{'S', 'T', 'P', '1'}, kShortFrameSize, {kStp1MarkBit, kStopRequestBit, kRpv1MarkBit}, 0, buildAck, kNone},
    {{'S', 'E', 'T', '1'}, kSetPositiveFrameSize, {kSet1MarkBit, kNone, kNone}, storePositiveSetValue, buildAck, kNone},
    {{'S', 'E', 'T', '1'}, kSetNegativeFrameSize, {kSet1MarkBit, kNone, kNone}, storeNegativeSetValue, buildAck, kNone},
    // Reading commands.
    {{'R', 'T', 'V', '1'}, kShortFrameSize, {kRtv1MarkBit, kNone, kNone}, 0, buildTemperature, kRtv1TemperatureWord},
    {{'R', 'T', 'I', '1'}, kShortFrameSize, {kRti1MarkBit, kNone, kNone}, 0, buildTemperature, kRti1TemperatureWord},
    {{'R', 'T', 'S', '1'}, kShortFrameSize, {kRts1MarkBit, kNone, kNone}, 0, buildTemperature, kRts1TemperatureWord},
    {{'R', 'F', 'V', '1'}, kShortFrameSize, {kRfv1MarkBit, kNone, kNone}, 0, buildFlow, kRfv1FlowWord},
    {{'R', 'P', 'V', '1'}, kShortFrameSize, {kRpv1MarkBit, kNone, kNone}, 0, buildPressure, kRpv1PressureWord},
    {{'R', 'A', 'M', '1'}, kShortFrameSize, {kRam1MarkBit, kNone, kNone}, 0, buildAlarmCode, kNone},
    {{'E', 'R', 'R', '1'}, kShortFrameSize, {kErr1MarkBit, kNone, kNone}, 0, buildStatus, kNone},
};

const Command *findCommand(const char *frame, int size)
{
    for (const Command &c : kCommands) {
        if (c.frameSize == size && std::memcmp(c.keyword, frame, kKeywordLength) == 0)
            return &c;
    }
    return 0;
}

} // namespace

int handleFrame(const char *frame, int size, const RegisterAreas &registers, char *out)
{
    const Command *command = findCommand(frame, size);
    // Closed gate, or no areas handed over yet: silence.
    if (!command || !registers.bits || !registers.words || registers.bits[kGateBit] != 1)
        return 0;

    // In the protocol's order: marks, register work, then the reply.
    for (int i = 0; i < kMaxMarks && command->marks[i] != kNone; ++i)
        registers.bits[command->marks[i]] = 1;
    if (command->work)
        command->work(frame, registers);
    return command->reply(registers, command->word, out);
}

} // namespace quorvane
