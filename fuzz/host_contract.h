// The host of the host-contract fuzz target (host_contract_fuzz.cpp): one context object
// holding everything a host holds across its calls, the library loaded by file name,
// register areas and settings records in heap blocks of their own, copies of replies,
// arrays and lists, with the bytes each block must hold. Every step of an input is one
// host action (host_contract_steps.cpp, host_contract_values.cpp); after each the whole
// of the host's side is compared with what the contract in README.md lets the driver
// do to it.
#pragma once

#include "expected_answer.h"
#include "fuzz_input.h"

#include "interface/host_records.h"
#include "support/host_library.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace contract {

// A heap block of the host's and the bytes it must hold; guard bytes are part of it.
struct Block {
    unsigned char *p = nullptr;
    std::size_t size = 0;
    std::vector<unsigned char> image;

    void make(std::size_t n, unsigned char fill);
    void release();
    bool intact() const;
    template <class T> T *at(std::size_t offset) const { return reinterpret_cast<T *>(p + offset); }
    // The block and what it must hold both written.
    void set(std::size_t offset, unsigned char v) { p[offset] = image[offset] = v; }
};

// A copy the host took and the bytes it held then.
struct Kept {
    QByteArray array;
    std::string bytes;
};

inline bool allZero(const void *p, std::size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i])
            return false;
    }
    return true;
}

// Bytes outside an area: written nothing.
const std::size_t kGuard = 16;

// The host's heap refuses blocks above a few MiB (the target's ASan options, the plain
// rerun's address-space limit), as a 32-bit host cannot find 2 GB; GetRegisterData
// must then leave the array empty. Below this it must get its bytes.
const std::int64_t kSurelyAllocated = 1 << 20;

class Host {
public:
    // Loads the library; false (with the reason printed) when it cannot.
    bool start();
    // The next input: everything of the previous one released, fresh areas handed over.
    void beginInput(const std::uint8_t *data, std::size_t size);
    bool atEnd() const { return in.atEnd(); }
    // One host action chosen by the input, then every check of the host's side.
    void step();
    // The library back if the input left it unloaded; the input's values released.
    void endInput();

    [[noreturn]] void violation(const std::string &what) const;
    void check(bool ok, const char *what) const
    {
        if (!ok)
            violation(what);
    }

    // The steps (host_contract_steps.cpp, host_contract_values.cpp).
    void load();
    void unload();
    void handOverAreas();
    void setComInfo();
    void writeRegisters();
    void dataCom();
    void replyAgain();
    void writeIntoReply();
    void keepReply();
    void registerData();
    void varList();
    void callback();
    void unusedEntryPoints();
    void construct();

private:
    void checkHostSide() const;
    void checkReply(const Answer &answer);
    void retire(Block &b, bool keep);
    void releaseReplyRoom();
    void keepCopy();
    std::int32_t count(std::int32_t size);
    std::string payload();

public:
    fuzz::Reader in{nullptr, 0};
    std::unique_ptr<harness::Library> lib;
    const harness::EntryPoints *api = nullptr;
    void *dataComAddress = nullptr;  // where DataCom first was: the library comes back there
    const char *stepName = "start";
    int stepIndex = -1;

    bool areasGiven = false;
    Block bits, words;  // kGuard, the area, kGuard
    int bitCount = 0, wordCount = 0;
    Block comInfo;      // null when the host passed none
    Block callbackContext;
    std::vector<Block> retired;  // replaced, still the host's: untouched

    const ResultRecord *result = nullptr;  // since the latest load
    FrameRecord *frame = nullptr;          // the reply queued by the latest DataCom
    std::string frameBytes;                // what it must hold, while the host wrote nothing
    bool hostWroteRecord = false;
    Block hostRaw;                         // raw bytes the host assigned to the reply's data
    std::vector<Kept> kept;

    QByteArray registerArray;
    std::vector<Block> rawArrays;          // behind registerArray or received bytes
};

} // namespace contract
