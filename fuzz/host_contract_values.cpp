// The host's actions around its Qt values and the entry points beside DataCom:
// GetRegisterData's arrays, ReCreatReadVarList's lists, the callback, the entry points
// the driver does not use, and an object built through the exported constructor.

#include "host_contract.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace contract {

namespace {

// Qt's shared empty array, as the host's Qt gives it.
const void *sharedEmptyBytes()
{
    static QByteArray empty("", 0);
    return empty.data_ptr();
}

// A Qt value is one handle, its data's address: equal handles share one block.
template <class Value> const void *handle(const Value &v)
{
    static_assert(sizeof(Value) == sizeof(void *), "a Qt value is one pointer");
    const void *p;
    std::memcpy(&p, &v, sizeof p);
    return p;
}

[[noreturn]] void calledBack()
{
    std::fprintf(stderr, "host_contract_fuzz: the driver called the host's callback\n");
    std::abort();
}

// The host's own declaration of the driver class, which the exported constructor fills.
struct HostDeclaredQuorvane {
    ComInfo *comInfo;
    QList<ResultRecord> reservedLists[3];
    QList<FrameRecord> sendQueue;
    ResultRecord result;
};
static_assert(sizeof(HostDeclaredQuorvane) == (sizeof(void *) == 4 ? 80 : 112), "the host's declaration");

VarRecord record(std::uint8_t seed)
{
    VarRecord v{};
    for (quint8 &f : v.hostFlags)
        f = seed;
    v.hostText1 = QString::fromLatin1("variable ") + QString::number(seed);
    v.hostText3 = seed % 2 ? QString::fromLatin1("unit") : QString();
    v.hostField16 = -seed;
    return v;
}

bool sameRecord(const VarRecord &v, std::uint8_t seed)
{
    const VarRecord w = record(seed);
    return std::memcmp(v.hostFlags, w.hostFlags, 4) == 0 && v.hostText1 == w.hostText1
        && v.hostText2.isNull() && v.hostText3 == w.hostText3 && v.hostField16 == w.hostField16;
}

} // namespace

void Host::registerData()
{
    const std::uint8_t kind = in.byte();
    const std::int32_t n = count(0);
    std::int32_t ignored[4];
    for (std::int32_t &v : ignored)
        v = in.int32();
    if (!lib)
        return;

    // The array as the host has it: as the last call left it, null, Qt's shared empty
    // value, bytes of its own, bytes shared with a second holder, raw bytes.
    QByteArray second;
    std::string secondBytes;
    switch (kind % 7) {
    case 0: case 6: break;
    case 1: registerArray = QByteArray(); break;
    case 2: registerArray = QByteArray("", 0); break;
    case 3: registerArray = QByteArray(kind % 50 + 1, 'x'); break;
    case 4:
        registerArray = QByteArray("shared contents");
        second = registerArray;
        secondBytes = "shared contents";
        break;
    default: {
        rawArrays.emplace_back();
        Block &raw = rawArrays.back();
        raw.make(kind % 30 + 1, 'q');
        registerArray = QByteArray::fromRawData(reinterpret_cast<char *>(raw.p), int(raw.size));
        break;
    }
    }
    const bool nullAddress = kind % 7 == 6 && (kind & 0x80);
    const std::int32_t r = api->GetRegisterData(ignored[0], ignored[1], ignored[2], ignored[3],
                                                nullAddress ? nullptr : &registerArray, n);
    check(r == 0, "GetRegisterData did not return 0");
    check(second.size() == int(secondBytes.size()) && second == QByteArray(secondBytes.c_str()),
          "GetRegisterData changed an array shared with the host's second holder");
    if (nullAddress)
        return;
    const std::int64_t size = 2 * std::int64_t(n);
    const bool isSharedEmpty = registerArray.data_ptr() == sharedEmptyBytes();
    if (size <= 0 || size > INT32_MAX) {
        check(isSharedEmpty, "GetRegisterData: a count that gives no bytes left no shared empty array");
        return;
    }
    // Bytes the heap cannot give leave the array empty; below the limit it gives them.
    check(isSharedEmpty || registerArray.size() == size,
          "GetRegisterData: neither 2n bytes nor the shared empty array");
    check(isSharedEmpty == false || size > kSurelyAllocated, "GetRegisterData: no bytes for a small count");
    if (!isSharedEmpty)
        check(allZero(registerArray.constData(), std::size_t(size)), "GetRegisterData: bytes that are not zero");
}

void Host::varList()
{
    const std::uint8_t kind = in.byte();
    const int records = kind / 8 % 4 + 1;
    if (!lib)
        return;
    // Null, empty and Qt's shared null, empty with a block of its own, records of its
    // own, or records shared with a second list the host keeps.
    QList<VarRecord> list, second;
    const bool nullAddress = kind % 5 == 0;
    if (kind % 5 == 2)
        list.reserve(records);
    if (kind % 5 >= 3) {
        for (int i = 0; i < records; ++i)
            list.append(record(std::uint8_t(kind + i)));
    }
    if (kind % 5 == 4)
        second = list;
    const bool hadRecords = !list.isEmpty();
    const std::int32_t r = api->ReCreatReadVarList(nullAddress ? nullptr : &list);
    check(r == (!nullAddress && hadRecords ? 1 : 0), "ReCreatReadVarList: not 1 for records, 0 for none");
    check(list.isEmpty(), "ReCreatReadVarList left records in the list");
    if (kind % 5 == 4) {
        check(second.size() == records && !second.isSharedWith(list),
              "ReCreatReadVarList took the records of a list the host still shares");
        for (int i = 0; i < records; ++i)
            check(sameRecord(second.at(i), std::uint8_t(kind + i)), "a shared list's record changed");
    }
    // The emptied list is the host's as any other: it grows and goes as Qt's lists do.
    list.append(record(kind));
    check(list.size() == 1 && sameRecord(list.first(), kind), "an emptied list does not take a record");
}

void Host::callback()
{
    const std::uint8_t mode = in.byte();
    if (!lib)
        return;
    if (mode % 2)
        api->RegistCallBackFuncIntf(reinterpret_cast<void *>(&calledBack), callbackContext.p);
    else
        api->RegistCallBackFuncIntf(nullptr, nullptr);
}

void Host::unusedEntryPoints()
{
    if (!lib)
        return;
    check(api->SetRegisterData() == 0 && api->AddListReadVar() == 0 && api->AddListWriteVar() == 0
              && api->AddListOnceReadVar() == 0 && api->PLCAddressChangeIntef() == 0,
          "an unused entry point did not return 0");
    check(api->QueryFinishFlag() == 1, "QueryFinishFlag did not return 1");
}

// The host's own object: its bytes filled with Qt's null values and zeros, nothing
// written around it, the library's own object untouched, the host's destructor fine.
void Host::construct()
{
    if (!lib)
        return;
    auto ctor = reinterpret_cast<harness::ConstructorFn>(lib->symbol(loader::kConstructorName));
    check(ctor != nullptr, "the constructor is not exported");
    Block room;
    room.make(kGuard + sizeof(HostDeclaredQuorvane) + kGuard, 0xCC);
    ctor(room.p + kGuard);
    std::memset(room.image.data() + kGuard, 0, sizeof(HostDeclaredQuorvane));  // what the guards compare
    for (std::size_t i = 0; i < kGuard; ++i) {
        check(room.p[i] == 0xCC && room.p[kGuard + sizeof(HostDeclaredQuorvane) + i] == 0xCC,
              "the constructor wrote outside the host's object");
    }
    auto *object = room.at<HostDeclaredQuorvane>(kGuard);
    const QList<ResultRecord> noResults;
    const QList<FrameRecord> noFrames;
    check(object->comInfo == nullptr, "the constructed object holds a settings record");
    for (const auto &l : object->reservedLists)
        check(handle(l) == handle(noResults), "a list of the constructed object is not Qt's null list");
    check(handle(object->sendQueue) == handle(noFrames), "the constructed object's queue is not Qt's null list");
    const ResultRecord &res = object->result;
    check(allZero(res.hostFields0, sizeof res.hostFields0) && res.frameDone == 0
              && allZero(res.hostFields32, sizeof res.hostFields32),
          "a plain field of the constructed object is not zero");
    check(res.hostText1.isNull() && res.hostText2.isNull() && res.hostBytes.isNull(),
          "a Qt member of the constructed object is not Qt's null value");
    check(&object->result != result || result == nullptr, "the constructed object is the library's own");
    object->~HostDeclaredQuorvane();
    room.release();
    // The library's queue is as it was.
    check(api->ComCommunication() == frame, "building an object changed the library's queue");
}

} // namespace contract
