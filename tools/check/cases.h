// quorvane-check's cases: each drives the loaded library as the host does and returns
// what it saw, or kFail and why.
#pragma once

#include "interface/host_records.h"
#include "interface/register_map.h"
#include "tools/loader/entry_points.h"

#if defined(QUORVANE_QT4_LAYOUT)
#include "qt4/qt4_values.h"
#endif

#include <cstdint>
#include <string>
#include <vector>

namespace check {

const std::string kFail = "FAIL: ";

// The thirteen entry points and the constructor.
struct Api : loader::EntryPoints {
    loader::ConstructorFn construct = nullptr;
};

// The host's byte arrays and strings: Qt's own classes against Qt 5, Qt 4's layout over
// the bound Qt Core against Qt 4; and as the entry points take them.
#if defined(QUORVANE_QT4_LAYOUT)
using Bytes = quorvane::qt4::ByteArray;
using Text = quorvane::qt4::String;
#else
using Bytes = QByteArray;
using Text = QString;
#endif
Bytes bytesOf(const std::string &text);
std::string textOf(const Bytes &b);
const QByteArray *hostBytes(const Bytes *bytes);

// The host's records read at the offsets interface/host_records.h gives them.
int frameDoneOf(const void *result);
const Bytes &replyDataOf(const void *frame);
std::int32_t replyLengthOf(const void *frame);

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
