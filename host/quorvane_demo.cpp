// Runs the library over a built-in list of requests, as the host would, and prints
// each request, its reply and the registers it changed.

#include "interface/host_records.h"
#include "interface/register_map.h"

#include <dlfcn.h>

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using FlashFn = void (*)(std::uint8_t *, std::uint16_t *, std::int32_t);
using DataComFn = void *(*)(const QByteArray *, std::int32_t);
using ComCommunicationFn = void *(*)();

std::string escaped(const QByteArray &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c < 32 || c > 126) { char b[8]; std::snprintf(b, sizeof b, "\\x%02x", c); out += b; }
        else out += char(c);
    }
    return out;
}

const char *meaningOf(quorvane::RegisterArea area, int index)
{
    for (const auto &r : quorvane::kRegisterMap)
        if (r.area == area && r.index == index) return r.meaning;
    return "unmapped";
}

} // namespace

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : QUORVANE_LIBRARY_PATH;
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "quorvane-demo: cannot load %s: %s\n", path, dlerror());
        return 2;
    }
    auto flash = reinterpret_cast<FlashFn>(dlsym(lib, "FlashLocalRegister"));
    auto dataCom = reinterpret_cast<DataComFn>(dlsym(lib, "DataCom"));
    auto comCommunication = reinterpret_cast<ComCommunicationFn>(dlsym(lib, "ComCommunication"));
    if (!flash || !dataCom || !comCommunication) {
        std::fprintf(stderr, "quorvane-demo: %s lacks an entry point\n", path);
        return 2;
    }

    std::uint8_t bits[256] = {};
    std::uint16_t words[64] = {};
    using namespace quorvane;
    bits[kGateBit] = 1;
    bits[kAlarm1Bit] = bits[kAlarm7Bit] = 1;
    words[kRtv1TemperatureWord] = 253;
    words[kRti1TemperatureWord] = static_cast<std::uint16_t>(-57);
    words[kRts1TemperatureWord] = 420;
    words[kRfv1FlowWord] = 125;
    words[kRpv1PressureWord] = 34;
    flash(bits, words, 64);

    const char *requests[] = {"RTV1\r\n", "RTI1\r\n", "RTS1\r\n", "RFV1\r\n", "RPV1\r\n", "RAM1\r\n",
                              "ERR1\r\n", "STR1\r\n", "STP1\r\n", "SET1 25.0\r\n", "SET1 -12.5\r\n",
                              "XYZ1\r\n", "RTV1"};
    for (const char *text : requests) {
        const QByteArray request(text);
        std::uint8_t bitsBefore[256];
        std::uint16_t wordsBefore[64];
        std::memcpy(bitsBefore, bits, sizeof bits);
        std::memcpy(wordsBefore, words, sizeof words);

        dataCom(&request, request.size());
        auto *frame = static_cast<FrameRecord *>(comCommunication());
        std::printf("%-16s -> %s\n", escaped(request).c_str(),
                    frame ? escaped(frame->data).c_str() : "(no reply)");
        for (int i = 0; i < 256; ++i)
            if (bits[i] != bitsBefore[i])
                std::printf("%20s bit %d %s = %d\n", "", i, meaningOf(BitArea, i), bits[i]);
        for (int i = 0; i < 64; ++i)
            if (words[i] != wordsBefore[i])
                std::printf("%20s word %d %s = %d\n", "", i, meaningOf(WordArea, i), std::int16_t(words[i]));
    }
    dlclose(lib);
    return 0;
}
