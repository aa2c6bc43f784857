// A library fresh from loading, and what unloading it leaves behind. These need a
// library that no other test in the process has touched, so they load their own.

#include "support/host_library.h"
#include "interface/register_map.h"

#include <gtest/gtest.h>

#include <cstring>

using harness::Library;
using harness::stillLoaded;

TEST(Lifecycle, FreshLibraryBeforeSetUp)
{
    Library lib;
    ASSERT_TRUE(lib.loaded()) << lib.error();

    // Nothing queued before the first DataCom.
    EXPECT_EQ(lib.api.ComCommunication(), nullptr);

    // A complete frame before FlashLocalRegister is consumed and answered with silence.
    const QByteArray request("STR1\r\n");
    const auto *result = static_cast<const unsigned char *>(lib.api.DataCom(&request, request.size()));
    std::int32_t frameDone;
    std::memcpy(&frameDone, result + 20, sizeof frameDone);
    EXPECT_EQ(frameDone, 1);
    EXPECT_EQ(lib.api.ComCommunication(), nullptr);
    lib.close();
    EXPECT_FALSE(stillLoaded(harness::libraryPath()));
}

// Reply bytes the host still holds survive the library's unloading, and the library
// really goes: a second load starts from nothing queued.
TEST(Lifecycle, UnloadLeavesHostCopiesIntact)
{
    const std::string path = harness::libraryPath();
    QByteArray kept;
    {
        Library lib;
        ASSERT_TRUE(lib.loaded()) << lib.error();
        harness::Registers regs;
        regs.bits()[quorvane::kGateBit] = 1;
        regs.setWord(quorvane::kRtv1TemperatureWord, 253);
        lib.api.FlashLocalRegister(regs.bits(), regs.words(), harness::Registers::kWordCount);
        const QByteArray request("RTV1\r\n");
        lib.api.DataCom(&request, request.size());
        auto *frame = static_cast<FrameRecord *>(lib.api.ComCommunication());
        ASSERT_NE(frame, nullptr);
        kept = frame->data;  // shared with the queued reply
        ASSERT_TRUE(stillLoaded(path));  // the question tells a loaded library from a gone one
        lib.close();
        EXPECT_FALSE(stillLoaded(path));
    }
    EXPECT_EQ(kept, QByteArray("+25.3 C$\r\n"));
    EXPECT_EQ(kept.size(), 10);

    Library again;
    ASSERT_TRUE(again.loaded());
    EXPECT_EQ(again.api.ComCommunication(), nullptr);
}

// The host's own declaration of the driver class: what it allocates and destroys when
// it builds an object through the exported constructor.
struct HostDeclaredQuorvane {
    ComInfo *comInfo;
    QList<ResultRecord> reservedLists[3];
    QList<FrameRecord> sendQueue;
    ResultRecord result;
};

// Room for a host-declared object between guard bytes, as the host would allocate it.
struct GuardedObject {
    static constexpr std::size_t kHostSize = sizeof(void *) == 4 ? 80 : 112;
    static_assert(sizeof(HostDeclaredQuorvane) == kHostSize, "the host's declaration");
    static constexpr std::size_t kGuard = 64;
    alignas(16) unsigned char storage[kGuard + kHostSize + kGuard];

    GuardedObject() { std::memset(storage, 0xCC, sizeof storage); }
    void *address() { return storage + kGuard; }
    HostDeclaredQuorvane *object() { return reinterpret_cast<HostDeclaredQuorvane *>(address()); }

    // Nothing written outside the host's object.
    void expectGuardsIntact() const
    {
        for (std::size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(storage[i], 0xCC) << "wrote before the object at " << i;
            ASSERT_EQ(storage[kGuard + kHostSize + i], 0xCC) << "wrote past the host's object at " << i;
        }
    }
};

// An object built through the exported constructor is the host's own: it fills exactly
// the host's declaration, with members the host can destroy, and the entry points keep
// acting on the library's object.
TEST(Lifecycle, ExportedConstructorBuildsAHostSizedIndependentObject)
{
    Library lib;
    ASSERT_TRUE(lib.loaded());
    auto construct = reinterpret_cast<harness::ConstructorFn>(lib.symbol("_ZN8QuorvaneC1Ev"));
    ASSERT_NE(construct, nullptr);

    harness::Registers regs;
    regs.bits()[quorvane::kGateBit] = 1;
    lib.api.FlashLocalRegister(regs.bits(), regs.words(), harness::Registers::kWordCount);
    const QByteArray request("STP1\r\n");
    lib.api.DataCom(&request, request.size());
    void *queued = lib.api.ComCommunication();
    ASSERT_NE(queued, nullptr);

    GuardedObject room;
    construct(room.address());
    room.expectGuardsIntact();
    auto *object = room.object();
    EXPECT_EQ(object->comInfo, nullptr);
    EXPECT_TRUE(object->sendQueue.isEmpty());
    for (const auto &list : object->reservedLists)
        EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(object->result.frameDone, 0);
    object->~HostDeclaredQuorvane();  // as the host's own destructor would

    EXPECT_EQ(lib.api.ComCommunication(), queued);
    EXPECT_EQ(static_cast<FrameRecord *>(queued)->data, QByteArray("$\r\n"));
}

#if defined(_WIN32)
// A host built with MSVC constructs through MSVC's name: `this` in ECX, and the object
// returned. What it builds is the same host-sized object with Qt's null values.
TEST(Lifecycle, MsvcNamedConstructorReturnsTheObjectItBuilt)
{
    Library lib;
    ASSERT_TRUE(lib.loaded());
    using MsvcConstructorFn = void *(__attribute__((thiscall)) *)(void *);
    auto construct = reinterpret_cast<MsvcConstructorFn>(lib.symbol("??0Quorvane@@QAE@XZ"));
    ASSERT_NE(construct, nullptr);

    GuardedObject room;
    EXPECT_EQ(construct(room.address()), room.address());
    room.expectGuardsIntact();
    auto *object = room.object();
    EXPECT_EQ(object->comInfo, nullptr);
    EXPECT_TRUE(object->sendQueue.isEmpty());
    EXPECT_TRUE(object->result.hostText1.isNull());
    EXPECT_TRUE(object->result.hostBytes.isNull());
    object->~HostDeclaredQuorvane();
}
#endif
