// The library built against Qt 4 in a process that holds no Qt 4 Core it can bind: none
// at all, or (on Windows, from the program's folder) a QtCore4.dll lacking a name, one
// built in a namespace, or a debug build's QtCored4.dll lacking a name (one that has
// them all is bound as a release Qt is: QuorvaneCheck.BindsADebugHostsQt). It answers
// as a driver that cannot reply: nothing is queued, nothing is written to the registers
// or to the host's values, the plain results stand, and no entry point crashes. The
// host's values are raw handles here: there is no Qt to build them with, so they are
// blocks of bytes the test owns and compares afterwards.

#include "interface/register_map.h"
#include "qt4/qt4_names.h"
#include "tools/loader/loader.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The library under test, loaded as the host loads it; on Windows, as a host's process
// would hold it, with whichever Qt Core the program's folder has loaded first.
std::string libraryUnderTest()
{
#if defined(_WIN32)
    for (const char *qt : quorvane::qt4::kQtCoreFiles)
        loader::open(loader::besideProgram(qt), loader::HostLoad, nullptr);
    return loader::besideProgram("Quorvane.dll");
#else
    return QUORVANE_LIBRARY_PATH;
#endif
}

struct Library {
    Library() : handle(loader::open(libraryUnderTest(), loader::HostLoad, nullptr)) {}
    ~Library()
    {
        if (handle)
            loader::close(handle);
    }
    template <class F> F get(const char *name) { return reinterpret_cast<F>(loader::symbol(handle, name)); }
    void *handle;
};

// A handle and the block it points to, as a Qt 4 QByteArray lays them out: any read
// or write through it by the library shows in the bytes.
struct FakeArray {
    std::array<std::int32_t, 8> block{{1, 6, 6, 0, 0, 0, 0, 0}};
    void *handle = block.data();
    FakeArray()
    {
        block[3] = std::int32_t(reinterpret_cast<std::intptr_t>(&block[4]));
        std::memcpy(&block[4], "RTV1\r\n", 6);
    }
};

} // namespace

TEST(WithoutQt, EveryEntryPointAnswersAsADriverThatCannotReply)
{
#if !defined(_WIN32)
    ASSERT_EQ(dlopen("libQtCore.so.4", RTLD_NOW | RTLD_NOLOAD), nullptr) << "this test needs a process without Qt 4";
#endif
    Library lib;
    ASSERT_NE(lib.handle, nullptr);

    std::array<std::uint8_t, 256> bits{};
    std::array<std::uint16_t, 64> words{};
    bits[quorvane::kGateBit] = 1;
    words[quorvane::kRtv1TemperatureWord] = 253;
    const auto bitsBefore = bits;
    const auto wordsBefore = words;
    lib.get<void (*)(std::uint8_t *, std::uint16_t *, std::int32_t)>("FlashLocalRegister")(bits.data(), words.data(), 64);

    FakeArray request;
    const FakeArray requestBefore;
    auto *result = static_cast<unsigned char *>(
        lib.get<void *(*)(const void *, std::int32_t)>("DataCom")(&request.handle, 6));
    ASSERT_NE(result, nullptr);
    std::int32_t frameDone = -1;
    std::memcpy(&frameDone, result + 20, 4);
    EXPECT_EQ(frameDone, 0);  // the frame is not consumed
    EXPECT_EQ(lib.get<void *(*)()>("ComCommunication")(), nullptr);
    EXPECT_EQ(bits, bitsBefore);
    EXPECT_EQ(words, wordsBefore);
    EXPECT_EQ(request.block[0], requestBefore.block[0]);  // its reference count untouched

    FakeArray data;
    const std::int32_t got = lib.get<std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, void *,
                                                      std::int32_t)>("GetRegisterData")(0, 0, 0, 0, &data.handle, 3);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(data.handle, static_cast<void *>(data.block.data()));
    EXPECT_EQ(data.block[0], 1);
    EXPECT_EQ(data.block[2], 6);

    // A list handle whose block says two records: left as it is.
    std::array<std::int32_t, 8> listBlock{{1, 2, 0, 2, 1, 0, 0, 0}};
    void *list = listBlock.data();
    EXPECT_EQ(lib.get<std::int32_t (*)(void *)>("ReCreatReadVarList")(&list), 0);
    EXPECT_EQ(list, static_cast<void *>(listBlock.data()));
    EXPECT_EQ(listBlock[0], 1);

    EXPECT_EQ(lib.get<std::int32_t (*)()>("QueryFinishFlag")(), 1);
    EXPECT_EQ(lib.get<std::int32_t (*)()>("SetRegisterData")(), 0);

    // The settings record is plain data and still fixed.
    std::array<std::int32_t, 18> info{};
    info.fill(7);
    lib.get<void (*)(void *)>("SetComInfo")(info.data());
    EXPECT_EQ(info[10], 0);
    EXPECT_EQ(info[13], 1);
    EXPECT_EQ(info[17], 1);
}
