#ifndef QUORVANE_REGISTER_MAP_H
#define QUORVANE_REGISTER_MAP_H

// Every register of the host's areas that the driver touches. The host's project
// wires these indices; protocol code uses the names, never the numbers.
//
// localBits:  one unsigned byte per bit register. The driver only ever writes 1.
// localWords: 16-bit words, word n at byte offset 2n, fixed-point tenths of the unit.

#include <QtCore/QtGlobal>

namespace quorvane {

// Bit registers read by the alarm code and status replies.
const int kAlarm1Bit = 1;
const int kAlarm2Bit = 2;
const int kAlarm3Bit = 3;
const int kAlarm6Bit = 6;
const int kAlarm7Bit = 7;
const int kAlarm8Bit = 8;
// The six, in index order.
const int kAlarmBits[] = {kAlarm1Bit, kAlarm2Bit, kAlarm3Bit, kAlarm6Bit, kAlarm7Bit, kAlarm8Bit};

// Bit registers set to 1 when a command is handled.
const int kStr1MarkBit = 20;
const int kStp1MarkBit = 21;
const int kRtv1MarkBit = 22;
const int kRti1MarkBit = 23;
const int kRfv1MarkBit = 24;  // also set by "STR1"
const int kRpv1MarkBit = 25;  // also set by "STP1"
const int kSet1MarkBit = 26;
const int kRts1MarkBit = 27;
const int kRam1MarkBit = 28;
const int kErr1MarkBit = 29;
const int kStartRequestBit = 40;
const int kStopRequestBit = 41;

// The responder answers only while this byte holds exactly 1.
const int kGateBit = 100;

// Word registers.
const int kRti1TemperatureWord = 0;  // signed, tenths of a degree C
const int kRtv1TemperatureWord = 2;  // signed, tenths of a degree C
const int kRpv1PressureWord = 4;     // unsigned, tenths of a bar
const int kRfv1FlowWord = 6;         // unsigned, tenths of a litre per minute
const int kSetValueWord = 20;        // signed, written by "SET1"
const int kRts1TemperatureWord = 21; // signed, tenths of a degree C ("SET1" writes 20, not this)

// Smallest areas the host must hand over.
const int kMinBitCount = kGateBit + 1;
const int kMinWordCount = kRts1TemperatureWord + 1;

enum RegisterArea { BitArea, WordArea };

enum RegisterAccess {
    ReadAccess,          // bits read as 0 / non-zero
    ReadSignedAccess,    // words read as signed 16-bit values
    ReadUnsignedAccess,  // words read as unsigned 16-bit values
    SetToOneAccess,      // bits the driver sets to 1 and never clears
    WrittenSignedAccess  // words the driver writes as signed 16-bit values
};

// The map as data, for tools and checks that list or name registers.
struct RegisterInfo {
    RegisterArea area;
    int index;
    RegisterAccess access;
    const char *name;     // stable key, as used in preset files
    const char *meaning;
};

const RegisterInfo kRegisterMap[] = {
    {BitArea, kAlarm1Bit, ReadAccess, "alarm_1", "alarm 1"},
    {BitArea, kAlarm2Bit, ReadAccess, "alarm_2", "alarm 2"},
    {BitArea, kAlarm3Bit, ReadAccess, "alarm_3", "alarm 3"},
    {BitArea, kAlarm6Bit, ReadAccess, "alarm_6", "alarm 6"},
    {BitArea, kAlarm7Bit, ReadAccess, "alarm_7", "alarm 7"},
    {BitArea, kAlarm8Bit, ReadAccess, "alarm_8", "alarm 8"},
    {BitArea, kStr1MarkBit, SetToOneAccess, "str1_mark", "STR1 handled"},
    {BitArea, kStp1MarkBit, SetToOneAccess, "stp1_mark", "STP1 handled"},
    {BitArea, kRtv1MarkBit, SetToOneAccess, "rtv1_mark", "RTV1 handled"},
    {BitArea, kRti1MarkBit, SetToOneAccess, "rti1_mark", "RTI1 handled"},
    {BitArea, kRfv1MarkBit, SetToOneAccess, "rfv1_mark", "RFV1 handled (also STR1)"},
    {BitArea, kRpv1MarkBit, SetToOneAccess, "rpv1_mark", "RPV1 handled (also STP1)"},
    {BitArea, kSet1MarkBit, SetToOneAccess, "set1_mark", "SET1 handled"},
    {BitArea, kRts1MarkBit, SetToOneAccess, "rts1_mark", "RTS1 handled"},
    {BitArea, kRam1MarkBit, SetToOneAccess, "ram1_mark", "RAM1 handled"},
    {BitArea, kErr1MarkBit, SetToOneAccess, "err1_mark", "ERR1 handled"},
    {BitArea, kStartRequestBit, SetToOneAccess, "start_request", "start request"},
    {BitArea, kStopRequestBit, SetToOneAccess, "stop_request", "stop request"},
    {BitArea, kGateBit, ReadAccess, "gate", "responder gate"},
    {WordArea, kRti1TemperatureWord, ReadSignedAccess, "rti1_temperature", "RTI1 temperature, 0.1 C"},
    {WordArea, kRtv1TemperatureWord, ReadSignedAccess, "rtv1_temperature", "RTV1 temperature, 0.1 C"},
    {WordArea, kRpv1PressureWord, ReadUnsignedAccess, "rpv1_pressure", "RPV1 pressure, 0.1 Bar"},
    {WordArea, kRfv1FlowWord, ReadUnsignedAccess, "rfv1_flow", "RFV1 flow, 0.1 L/min"},
    {WordArea, kSetValueWord, WrittenSignedAccess, "set_value", "set value, 0.1"},
    {WordArea, kRts1TemperatureWord, ReadSignedAccess, "rts1_temperature", "RTS1 temperature, 0.1 C"},
};

// The two areas as the host handed them over. Either may be null before set-up.
struct RegisterAreas {
    quint8 *bits;
    quint16 *words;
};

} // namespace quorvane

#endif
