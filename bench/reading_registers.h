// Register values the reading commands report, as both benchmark programs preset
// them; the replies each program checks follow from them.
#pragma once

#include "interface/register_map.h"
#include "support/host_library.h"

inline void presetReadingRegisters(harness::Registers &registers)
{
    registers.setWord(quorvane::kRtv1TemperatureWord, 253);
    registers.setWord(quorvane::kRti1TemperatureWord, -5);
    registers.setWord(quorvane::kRts1TemperatureWord, 1234);
    registers.setWord(quorvane::kRfv1FlowWord, 5);
    registers.setWord(quorvane::kRpv1PressureWord, 123);
    for (int bit : {quorvane::kAlarm1Bit, quorvane::kAlarm6Bit, quorvane::kAlarm7Bit, quorvane::kAlarm8Bit})
        registers.bits()[bit] = 1;
}
