#include "host_contract.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace contract {

void Block::make(std::size_t n, unsigned char fill)
{
    release();
    size = n;
    p = static_cast<unsigned char *>(std::malloc(n ? n : 1));
    if (!p) {
        std::fprintf(stderr, "host_contract_fuzz: no memory for the host's own block\n");
        std::abort();
    }
    std::memset(p, fill, n);
    image.assign(n, fill);
}

void Block::release()
{
    std::free(p);
    p = nullptr;
    size = 0;
    image.clear();
}

bool Block::intact() const
{
    return size == 0 || std::memcmp(p, image.data(), size) == 0;
}

namespace {

// One row a step: the input's byte picks the row. Loads and unloads are rarer than the
// calls of a communication loop, as in a host.
struct StepRow {
    const char *name;
    void (Host::*run)();
    int weight;
};

const StepRow kSteps[] = {
    {"DataCom", &Host::dataCom, 8},
    {"host writes registers", &Host::writeRegisters, 3},
    {"ComCommunication again", &Host::replyAgain, 1},
    {"host writes into the reply record", &Host::writeIntoReply, 2},
    {"host keeps the reply", &Host::keepReply, 2},
    {"GetRegisterData", &Host::registerData, 2},
    {"ReCreatReadVarList", &Host::varList, 2},
    {"FlashLocalRegister", &Host::handOverAreas, 1},
    {"SetComInfo", &Host::setComInfo, 1},
    {"RegistCallBackFuncIntf", &Host::callback, 1},
    {"the unused entry points", &Host::unusedEntryPoints, 1},
    {"the exported constructor", &Host::construct, 1},
    {"unload", &Host::unload, 1},
    {"load", &Host::load, 1},
};

const StepRow &pick(std::uint8_t b)
{
    int total = 0;
    for (const StepRow &r : kSteps)
        total += r.weight;
    int at = b % total;
    for (const StepRow &r : kSteps) {
        if (at < r.weight)
            return r;
        at -= r.weight;
    }
    return kSteps[0];
}

} // namespace

void Host::violation(const std::string &what) const
{
    std::fprintf(stderr, "host_contract_fuzz: step %d (%s): %s\n", stepIndex, stepName, what.c_str());
    std::fflush(stderr);
    std::abort();
}

bool Host::start()
{
    load();
    if (!lib)
        return false;
    dataComAddress = reinterpret_cast<void *>(api->DataCom);
    callbackContext.make(32, 0x5C);
    return true;
}

void Host::beginInput(const std::uint8_t *data, std::size_t size)
{
    in = fuzz::Reader(data, size);
    stepIndex = -1;
    stepName = "the input's set-up";
    // Fresh minimum areas with the gate open; an empty call empties the queue.
    bits.make(kGuard + kMinBitCount + kGuard, 0xA5);
    words.make(kGuard + 2 * kMinWordCount + kGuard, 0xA5);
    for (int i = 0; i < kMinBitCount; ++i)
        bits.set(kGuard + i, 0);
    std::memset(words.p + kGuard, 0, 2 * kMinWordCount);
    std::memset(words.image.data() + kGuard, 0, 2 * kMinWordCount);
    bits.set(kGuard + kGateBit, 1);
    bitCount = kMinBitCount;
    wordCount = kMinWordCount;
    api->FlashLocalRegister(bits.at<std::uint8_t>(kGuard), words.at<std::uint16_t>(kGuard), kMinWordCount);
    areasGiven = true;
    const QByteArray empty;
    api->DataCom(&empty, 0);
    releaseReplyRoom();
    frame = nullptr;
    check(api->ComCommunication() == nullptr, "a reply still queued after a call with no bytes");
}

void Host::step()
{
    const StepRow &row = pick(in.byte());
    ++stepIndex;
    stepName = row.name;
    (this->*row.run)();
    checkHostSide();
}

void Host::endInput()
{
    stepName = "the input's end";
    if (!lib)
        load();
    checkHostSide();
    // The host lets go of its values; the driver keeps the areas' and the record's
    // addresses, which the next input replaces before any call can use them.
    kept.clear();
    registerArray = QByteArray();
    frame = nullptr;
    // Raw bytes the host assigned to the reply go with the next DataCom (the next
    // input's first call), not before.
    for (Block &b : rawArrays)
        b.release();
    rawArrays.clear();
    for (Block &b : retired)
        b.release();
    retired.clear();
    comInfo.release();
}

void Host::checkHostSide() const
{
    check(bits.intact(), "the bit area or the bytes around it hold what the driver may not write");
    check(words.intact(), "the word area or the bytes around it hold what the driver may not write");
    check(comInfo.intact(), "the settings record changed after SetComInfo");
    check(callbackContext.intact(), "the callback's context changed");
    check(hostRaw.intact(), "raw bytes the host assigned to the reply changed");
    for (const Block &b : retired)
        check(b.intact(), "an area or record the host replaced changed");
    for (const Block &b : rawArrays)
        check(b.intact(), "raw bytes behind a host array changed");
    for (const Kept &k : kept) {
        check(k.array.size() == int(k.bytes.size())
                  && std::memcmp(k.array.constData(), k.bytes.data(), k.bytes.size()) == 0,
              "a copy the host kept changed");
    }
}

void Host::retire(Block &b, bool keep)
{
    if (keep && b.p)
        retired.push_back(b);
    else
        std::free(b.p);
    b = Block();
}

void Host::releaseReplyRoom()
{
    hostRaw.release();
}

// Counts across the whole int range, its edges more often than a uniform draw gives.
std::int32_t Host::count(std::int32_t size)
{
    static const std::int32_t edges[] = {0, 1, -1, 5, 6, 7, 11, 12, INT32_MIN, INT32_MAX, INT32_MAX / 2,
                                         INT32_MAX / 2 + 1, 1 << 30, (1 << 30) - 1, -(1 << 30), 255, 65535};
    const std::uint8_t mode = in.byte() % 8;
    if (mode < 4)
        return size;
    if (mode == 4)
        return size + std::int8_t(in.byte());
    if (mode == 5)
        return edges[in.byte() % (sizeof edges / sizeof edges[0])];
    return in.int32();
}

// Received bytes: a request of the table (half the time), one with a stray CR LF before
// it, one with more bytes after it, or any bytes at all.
std::string Host::payload()
{
    static const char *const frames[] = {"STR1\r\n", "STP1\r\n", "SET1 ddd\r\n", "SET1 -ddd\r\n", "RTV1\r\n",
                                         "RTI1\r\n", "RTS1\r\n", "RFV1\r\n", "RPV1\r\n", "RAM1\r\n", "ERR1\r\n"};
    static const int kinds[8] = {0, 0, 0, 0, 1, 2, 3, 3};  // plain, after CR LF, with a tail, any
    const int kind = kinds[in.byte() % 8];
    const std::uint8_t which = in.byte();
    std::string s;
    if (kind != 3) {
        s = frames[which % 11];
        for (char &c : s) {
            if (c == 'd')
                c = char(in.byte() % 3 == 0 ? '0' + in.byte() % 16 : '0' + in.byte() % 10);
        }
        // "SET1 ddd" stands for "SET1 dd.d": the byte between is not examined.
        const std::size_t dot = s.find(' ');
        if (dot != std::string::npos)
            s.insert(s.size() - 3, 1, char(in.byte() % 2 ? '.' : in.byte()));
    }
    if (kind == 1)
        s.insert(0, "\r\n");
    if (kind >= 2) {
        std::size_t n = 0;
        const std::uint8_t *tail = in.take(in.byte() % 24, &n);
        s.append(reinterpret_cast<const char *>(tail), n);
    }
    return s;
}

} // namespace contract
