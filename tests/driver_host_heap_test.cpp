// ReCreatReadVarList gives the host's list records back to the heap they came from:
// the host's C runtime's, which the host's `new` allocates from (in Qt 4 a
// QList<VarRecord> holds each record as a copy of its own, made with `new`). Freed
// with another runtime's `free`, a block stays allocated under Wine without a word,
// so the blocks in use in the host's heap are counted, with HeapWalk, around the call.
// Windows only; it runs beside each kind of host's Qt (tests/win32_flavours).

#include "support/host_library.h"

#include "interface/host_records.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <windows.h>

#include <malloc.h>

#include <cstring>

namespace {

// The heap of the C runtime this program is linked against, as the host's is.
HANDLE hostHeap()
{
    return reinterpret_cast<HANDLE>(_get_heap_handle());
}

// Blocks in use in `heap`, but for `except`; -1 when the walk does not reach the end.
int busyBlocks(HANDLE heap, const void *except = nullptr)
{
    int busy = 0;
    PROCESS_HEAP_ENTRY entry{};
    if (!HeapLock(heap))
        return -1;
    while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) && entry.lpData != except)
            ++busy;
    }
    const DWORD error = GetLastError();
    HeapUnlock(heap);
    return error == ERROR_NO_MORE_ITEMS ? busy : -1;
}

// The list's own storage (QListData::Data) is Qt's, from qMalloc: where Qt and the host
// share a C runtime it sits in the host's heap too, and whether an emptied list keeps
// it is the driver's business. It is left out of the count.
const void *listStorage(const QList<VarRecord> &list)
{
    const void *d;
    static_assert(sizeof(QList<VarRecord>) == sizeof d, "a QList is its data pointer");
    std::memcpy(&d, &list, sizeof d);
    return d;
}

// Records whose texts share `text` with the test, so that releasing a record frees no
// string and the count sees the records alone.
QList<VarRecord> hostList(int records, const QString &text)
{
    QList<VarRecord> list;
    for (int i = 0; i < records; ++i) {
        VarRecord record{};
        record.hostText1 = text;
        record.hostText3 = text;
        record.hostField16 = 100 + i;
        list.append(record);
    }
    return list;
}

class HostHeap : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.loaded()) << lib.error();
        ASSERT_TRUE(lib.missing().empty());
        // The first call binds the host's Qt: whatever that takes is taken before counting.
        QList<VarRecord> empty;
        EXPECT_EQ(lib.api.ReCreatReadVarList(&empty), 0);
    }

    harness::Library &lib = harness::sharedLibrary();
    const HANDLE heap = hostHeap();
};

TEST_F(HostHeap, ReleasedRecordsLeaveTheHostHeap)
{
    for (int records : {1, 2, 7}) {
        SCOPED_TRACE(testing::Message() << records << " records");
        const QString text("temperature");
        QList<VarRecord> list = hostList(records, text);
        const void *storage = listStorage(list);

        const int before = busyBlocks(heap, storage);
        ASSERT_EQ(lib.api.ReCreatReadVarList(&list), 1);
        const int after = busyBlocks(heap, storage);

        ASSERT_GE(after, 0);
        EXPECT_EQ(before - after, records);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_TRUE(text.isDetached()) << "a released record still holds the host's string";
    }
}

TEST_F(HostHeap, ASharedListKeepsItsRecords)
{
    const QString text("pressure");
    QList<VarRecord> list = hostList(3, text);
    const QList<VarRecord> kept = list;  // the host's second holder of the records

    const int before = busyBlocks(heap);
    ASSERT_EQ(lib.api.ReCreatReadVarList(&list), 1);
    const int after = busyBlocks(heap);

    ASSERT_GE(before, 0);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(list.isEmpty());
    ASSERT_EQ(kept.size(), 3);
    for (int i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept.at(i).hostText1, text) << i;
        EXPECT_EQ(kept.at(i).hostText3, text) << i;
        EXPECT_EQ(kept.at(i).hostField16, 100 + i) << i;
    }
}

// The count itself: a block the host allocates is counted, one it frees is not, and
// one that the other C runtime is asked to free stays counted.
TEST(HostHeapCount, FollowsTheHostsOwnBlocks)
{
    const HANDLE heap = hostHeap();
    const int start = busyBlocks(heap);
    ASSERT_GE(start, 0);

    VarRecord *record = new VarRecord();
    EXPECT_EQ(busyBlocks(heap), start + 1);
    EXPECT_EQ(busyBlocks(heap, record), start);
    delete record;
    EXPECT_EQ(busyBlocks(heap), start);
}

TEST(HostHeapCount, KeepsABlockAnotherRuntimeFrees)
{
    // On Windows a free into the wrong heap corrupts it; only Wine refuses it quietly.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        GTEST_SKIP() << "not under Wine";

    const HANDLE heap = hostHeap();
    using HeapHandleFn = intptr_t(__cdecl *)();
    using FreeFn = void(__cdecl *)(void *);
    FreeFn otherFree = nullptr;
    for (const char *runtime : {"msvcrt.dll", "msvcr90.dll"}) {
        HMODULE module = LoadLibraryA(runtime);
        ASSERT_NE(module, nullptr) << runtime;
        auto handleOf = reinterpret_cast<HeapHandleFn>(loader::symbol(module, "_get_heap_handle"));
        ASSERT_NE(handleOf, nullptr) << runtime;
        if (reinterpret_cast<HANDLE>(handleOf()) != heap)
            otherFree = reinterpret_cast<FreeFn>(loader::symbol(module, "free"));
    }
    ASSERT_NE(otherFree, nullptr) << "no C runtime other than the host's";

    const int start = busyBlocks(heap);
    VarRecord *record = new VarRecord();
    otherFree(record);
    EXPECT_EQ(busyBlocks(heap), start + 1);
    delete record;
    EXPECT_EQ(busyBlocks(heap), start);
}

} // namespace
