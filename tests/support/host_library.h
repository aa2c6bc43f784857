// The host's view of the driver: the library loaded by file name, its thirteen entry
// points resolved by name, and register areas owned by the test the way the host owns
// them, with guard bytes on both sides to catch stray writes.
#pragma once

#include "interface/host_records.h"
#include "tools/loader/loader.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace harness {

// Signatures as the host declares them, resolved by the shared loader.
using loader::EntryPoints;
using loader::NoArgFn;
using loader::ConstructorFn;

// The thirteen names the host resolves.
const std::vector<std::string> &entryPointNames();

// Path of the library under test: $QUORVANE_LIBRARY, else the one built beside the tests.
std::string libraryPath();

// The library under test, loaded as the host loads it.
class Library : public loader::Library {
public:
    explicit Library(const std::string &path = libraryPath());
};

// True while the library at `path` is mapped into this process.
bool stillLoaded(const std::string &path);

// The library loaded once per test process and kept.
Library &sharedLibrary();

// Register areas with guards; indices as in the register map.
class Registers {
public:
    static constexpr int kBitCount = 256;
    static constexpr int kWordCount = 64;
    static constexpr int kGuard = 64;
    static constexpr std::uint8_t kGuardByte = 0xA5;

    Registers();

    std::uint8_t *bits() { return bitStore_.data() + kGuard; }
    std::uint16_t *words() { return wordStore_.data() + kGuard; }
    std::int16_t word(int i) { return static_cast<std::int16_t>(words()[i]); }
    void setWord(int i, int value) { words()[i] = static_cast<std::uint16_t>(value); }

    bool guardsIntact() const;
    std::vector<std::uint8_t> bitImage() const { return bitStore_; }
    std::vector<std::uint16_t> wordImage() const { return wordStore_; }

private:
    std::vector<std::uint8_t> bitStore_;
    std::vector<std::uint16_t> wordStore_;
};

// One DataCom call and what it did, as the host sees it.
struct Exchange {
    int frameDone = -1;
    bool replied = false;
    QByteArray reply;                    // FrameRecord.data, when replied
    std::int32_t length = -1;            // FrameRecord.length, when replied
    std::map<int, int> bitChanges;       // index -> new value
    std::map<int, int> wordChanges;      // index -> new value, signed
    std::vector<std::string> violations; // broken invariants, empty when sound
};

// Sends `request` with `count` (its size when not given) and checks, whatever the request, that
// only mapped registers changed, marks only to 1, only the set-value word among the
// words, guards and the host's byte array untouched.
Exchange exchange(Library &lib, Registers &regs, const QByteArray &request,
                  std::optional<int> count = std::nullopt);

// Control bytes escaped, for readable failure messages.
std::string printable(const QByteArray &bytes);

} // namespace harness

// Readable QByteArray values in GoogleTest messages.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << harness::printable(bytes) << '"';
}
