// Writes the seed corpus: every valid request frame of the protocol as a fuzz input
// (fuzz_input.h) with the gate open and register presets that give readable replies,
// plus a few runs of calls that mix frames, chunks, closed gates and odd counts.
//   make_seeds DIR

#include "fuzz_input.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Seed {
    const char *name;
    std::string input;
};

// Alarm bytes 1, 2, 3, 6, 7, 8 and words 0, 2, 4, 6, 20, 21.
const std::uint8_t kQuietAlarms[6] = {0, 0, 0, 0, 0, 0};
const std::uint8_t kSomeAlarms[6] = {1, 0, 0, 1, 1, 1};
const std::uint16_t kWords[6] = {
    std::uint16_t(-57), // RTI1: -05.7 C
    253,                // RTV1: +25.3 C
    123,                // RPV1: 2.3 Bar
    1234,               // RFV1: 23.4 L/min
    0,                  // set value
    std::uint16_t(-5),  // RTS1: -00.5 C
};

std::string oneFrame(const std::string &frame, const std::uint8_t (&alarms)[6] = kQuietAlarms)
{
    std::string out;
    fuzz::putHeader(out, alarms, kWords);
    fuzz::putCall(out, fuzz::ExactCount, 0, 1, frame);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    std::vector<Seed> seeds = {
        {"str1", oneFrame("STR1\r\n")},
        {"stp1", oneFrame("STP1\r\n")},
        {"set1_positive", oneFrame("SET1 25.0\r\n")},  // "SET1" ? h t ? u CR LF
        {"set1_negative", oneFrame("SET1 -25.0\r\n")}, // "SET1" ? ? h t ? u CR LF
        {"rtv1", oneFrame("RTV1\r\n")},
        {"rti1", oneFrame("RTI1\r\n")},
        {"rts1", oneFrame("RTS1\r\n")},
        {"rfv1", oneFrame("RFV1\r\n")},
        {"rpv1", oneFrame("RPV1\r\n")},
        {"ram1", oneFrame("RAM1\r\n", kSomeAlarms)},
        {"err1", oneFrame("ERR1\r\n", kSomeAlarms)},
    };

    // A session: a frame in two chunks, a closed gate, a kept reply, odd counts.
    std::string session;
    fuzz::putHeader(session, kSomeAlarms, kWords);
    fuzz::putCall(session, fuzz::ExactCount, 0, 1, "RT");
    fuzz::putCall(session, fuzz::ExactCount | 0x08, 0, 1, "RTV1\r\n");
    fuzz::putCall(session, fuzz::ExactCount, 0, 0, "STR1\r\n");
    fuzz::putCall(session, fuzz::NearCount, 1, 1, "RFV1\r\n");
    fuzz::putCall(session, fuzz::NearCount, -1, 1, "SET1 -25.0\r\n");
    fuzz::putCall(session, fuzz::RawCount, -6, 1, "ERR1\r\n");
    fuzz::putCall(session, fuzz::NullArray, 6, 1, "");
    fuzz::putCall(session, fuzz::NullArray | fuzz::kNullPointerFlag, 6, 1, "");
    fuzz::putCall(session, fuzz::ExactCount | 0x08, 0, 1, "RAM1\r\n");
    fuzz::putCall(session, fuzz::ExactCount, 0, 1, "RTV1\r\nRTI1\r\n");
    seeds.push_back({"session", session});

    for (const Seed &s : seeds) {
        const std::string path = dir + "/" + s.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(s.input.data(), std::streamsize(s.input.size()));
        if (!out) {
            std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("make_seeds: %zu seeds in %s\n", seeds.size(), dir.c_str());
    return 0;
}
