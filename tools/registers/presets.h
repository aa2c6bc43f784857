// The stand-in host's register areas and how they are preset: "N=V" / "NAME=V" from
// the command line or standard input, and INI files of [bits] and [words].
#pragma once

#include "interface/register_map.h"

#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

namespace tools {

// The host's areas: more than the driver needs (kMinBitCount, kMinWordCount).
const int kBitCount = 256;
const int kWordCount = 64;
static_assert(kBitCount >= quorvane::kMinBitCount && kWordCount >= quorvane::kMinWordCount, "areas too small");

struct Registers {
    std::array<std::uint8_t, kBitCount> bits{};
    std::array<std::uint16_t, kWordCount> words{};
    std::bitset<kWordCount> presetWords;  // the words a preset gave a value
};

// One preset "N=V" or "NAME=V" in `area`. A numeric index takes the raw register
// value; a register name takes the value in the unit its reply names (tenths are
// stored). Returns "label = value"; a Fault for anything else.
QString setPreset(Registers &regs, quorvane::RegisterArea area, const QString &preset);

// "open" or "closed": the responder gate, bit 100.
QString setGate(Registers &regs, const QString &state);

// A section beyond [bits] and [words] that the program reads itself: `set` gets each
// key and its value (comment cut, trimmed) and throws a Fault for a bad one. With a
// `refusal` the section's header is refused with it instead. `check`, once the whole
// file is read, says what does not go together and the keys involved
// ("unit/set_low", "words/rts1_temperature"); the fault names the line of the last of
// them the file sets.
struct PresetSection {
    QString name;
    std::function<void(const QString &key, const QString &value)> set;
    QString refusal;
    std::function<QString(const Registers &regs, QStringList *keys)> check;
};

// An INI file: [bits] and [words] sections whose keys are register names (and the
// `extra` section), ';' or '#' comments, nothing else. Faults name the file and the line.
void loadPresetFile(Registers &regs, const QString &path, const PresetSection *extra = nullptr);

// Every named register and its value, one line each ("  word 2 RTV1 temperature = 25.3").
QStringList registerLines(const Registers &regs);

// A named register's value in its unit, as a preset gives it ("25.3", "1").
QString registerValue(const Registers &regs, const quorvane::RegisterInfo &r);

// A named register as the driver reads it: a bit's byte, a word signed where it holds
// a signed value.
int driverValue(const Registers &regs, const quorvane::RegisterInfo &r);

} // namespace tools
