// quorvane-check's cases: each drives the loaded library as the host does and returns
// what it saw, or kFail and why.
#pragma once

#include "driver/qt_values.h"
#include "interface/register_map.h"
#include "tools/loader/entry_points.h"

#include <cstdint>
#include <string>
#include <vector>

namespace check {

const std::string kFail = "FAIL: ";

// The thirteen entry points and the constructor.
struct Api : loader::EntryPoints {
    loader::ConstructorFn construct = nullptr;
};

// The host's byte arrays: Qt's own class against Qt 5, Qt 4's layout over the bound
// Qt Core against Qt 4; and as the entry points take them.
using Bytes = quorvane::qt::Bytes;
Bytes bytesOf(const std::string &text);
std::string textOf(const Bytes &b);
const QByteArray *hostBytes(const Bytes *bytes);

// Control bytes escaped ("+25.3 C$\r\n").
std::string printable(const std::string &bytes);

// The host's register areas, preset with the values of the README's examples.
struct ExampleRegisters {
    std::uint8_t bits[256] = {};
    std::uint16_t words[64] = {};

    ExampleRegisters()
    {
        words[quorvane::kRti1TemperatureWord] = std::uint16_t(-5);
        words[quorvane::kRtv1TemperatureWord] = 253;
        words[quorvane::kRpv1PressureWord] = 123;
        words[quorvane::kRfv1FlowWord] = 5;
        words[quorvane::kRts1TemperatureWord] = 1234;
        for (int bit : {quorvane::kAlarm1Bit, quorvane::kAlarm6Bit, quorvane::kAlarm7Bit, quorvane::kAlarm8Bit})
            bits[bit] = 1;
        bits[quorvane::kGateBit] = 1;
    }
};

struct Outcome {
    int frameDone = -1;
    bool replied = false;
    std::string reply;
    std::int32_t length = -1;
};

// One DataCom call with `count`, and the reply ComCommunication then gives.
Outcome send(const Api &api, const std::string &request, int count);

struct Command {
    const char *request;
    const char *reply;
    std::vector<int> marks;
    bool setsValue;
    std::int16_t setValue;
};

// Every command's request against ExampleRegisters, its reply, marks and value.
const std::vector<Command> &commands();

std::string commandCase(const Api &api, const Command &c);
// A request that must be consumed or turned down in silence, touching no register.
std::string silentCase(const Api &api, const char *request, int size, int gate, int frameDone);
// The host's records read back through the byte offsets of its 32-bit layout (or the
// naturally aligned ones on a 64-bit stand-in).
std::string recordCase(const Api &api);
std::string otherEntryPointsCase(const Api &api);
// An object the host builds through the exported constructor fills exactly its size.
std::string constructorCase(const Api &api);

} // namespace check
