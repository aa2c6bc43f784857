// The entry points other than the frame path, called as the host calls them.

#include "support/driver_fixture.h"

#include <climits>
#include <cstring>

using harness::DriverTest;
using harness::Library;
using harness::sharedLibrary;

TEST(EntryPoints, AllThirteenResolve)
{
    Library &lib = sharedLibrary();
    ASSERT_TRUE(lib.loaded()) << lib.error();
    EXPECT_TRUE(lib.missing().empty()) << lib.missing().front();
}

TEST(EntryPoints, SetComInfoWritesThreeFieldsAndNothingElse)
{
    Library &lib = sharedLibrary();
    for (unsigned char fill : {0x00, 0xFF, 0x5A}) {
        unsigned char info[128];
        std::memset(info, fill, sizeof info);
        unsigned char expected[128];
        std::memcpy(expected, info, sizeof info);
        const std::int32_t zero = 0, one = 1;
        std::memcpy(expected + 40, &zero, 4);
        std::memcpy(expected + 52, &one, 4);
        std::memcpy(expected + 68, &one, 4);

        lib.api.SetComInfo(info);
        EXPECT_EQ(std::memcmp(info, expected, sizeof info), 0) << "fill " << int(fill);
    }
}

// A null address where the host owes a record or a list: nothing is written, the
// neutral result comes back, and the driver goes on answering.
TEST_F(DriverTest, NullAddressesDoNoHarm)
{
    unsigned char info[72];
    lib.api.SetComInfo(info);
    std::memset(info, 0x33, sizeof info);
    lib.api.SetComInfo(nullptr);
    for (std::size_t i = 0; i < sizeof info; ++i)
        ASSERT_EQ(info[i], 0x33) << "the earlier record was written at " << i;

    EXPECT_EQ(lib.api.ReCreatReadVarList(nullptr), 0);
    for (std::int32_t count : {3, 0, -1, INT_MAX})
        EXPECT_EQ(lib.api.GetRegisterData(1, 2, 3, 4, nullptr, count), 0) << count;

    EXPECT_EQ(send("STR1\r\n").reply, QByteArray("$\r\n"));
    lib.api.SetComInfo(info);
    EXPECT_EQ(info[52], 1);
}

TEST(EntryPoints, UnusedInterfaceReturnsFixedResults)
{
    const harness::EntryPoints &api = sharedLibrary().api;
    EXPECT_EQ(api.SetRegisterData(), 0);
    EXPECT_EQ(api.AddListReadVar(), 0);
    EXPECT_EQ(api.AddListWriteVar(), 0);
    EXPECT_EQ(api.AddListOnceReadVar(), 0);
    EXPECT_EQ(api.PLCAddressChangeIntef(), 0);
    EXPECT_EQ(api.QueryFinishFlag(), 1);
}

// The callback is kept but never called: a pointer that would crash if it were.
TEST_F(DriverTest, CallbackIsStoredNeverCalled)
{
    lib.api.RegistCallBackFuncIntf(reinterpret_cast<void *>(0x10), reinterpret_cast<void *>(0x20));
    EXPECT_TRUE(send("STR1\r\n").replied);
    EXPECT_TRUE(send("RTV1\r\n").replied);
    lib.api.RegistCallBackFuncIntf(nullptr, nullptr);
}

// A later FlashLocalRegister replaces the areas: the old ones are left alone.
TEST_F(DriverTest, FlashLocalRegisterReplacesTheAreas)
{
    harness::Registers other;
    other.bits()[quorvane::kGateBit] = 1;
    lib.api.FlashLocalRegister(other.bits(), other.words(), 7);
    QByteArray request("STR1\r\n");
    lib.api.DataCom(&request, request.size());
    EXPECT_EQ(other.bits()[quorvane::kStr1MarkBit], 1);
    EXPECT_EQ(regs.bits()[quorvane::kStr1MarkBit], 0);
    EXPECT_TRUE(other.guardsIntact());
}

struct RegisterDataCase {
    const char *name;
    QByteArray before;
    std::int32_t count;
    int size;
};

class GetRegisterDataTest : public ::testing::TestWithParam<RegisterDataCase> {};

TEST_P(GetRegisterDataTest, LeavesZeroBytes)
{
    const RegisterDataCase &c = GetParam();
    QByteArray data = c.before;
    const QByteArray shared = data;  // the host's other reference must not change
    EXPECT_EQ(sharedLibrary().api.GetRegisterData(1, 2, 3, 4, &data, c.count), 0);
    EXPECT_EQ(data.size(), c.size);
    EXPECT_EQ(data, QByteArray(c.size, '\0'));
    EXPECT_FALSE(data.isNull());
    EXPECT_EQ(shared, c.before);
}

INSTANTIATE_TEST_SUITE_P(Counts, GetRegisterDataTest, ::testing::Values(
    RegisterDataCase{"Three", "abcdefghij", 3, 6},
    RegisterDataCase{"ThreeFromNull", QByteArray(), 3, 6},
    RegisterDataCase{"ThreeGrowing", "ab", 3, 6},
    RegisterDataCase{"One", "xyz", 1, 2},
    RegisterDataCase{"Zero", "abc", 0, 0},
    RegisterDataCase{"ZeroFromNull", QByteArray(), 0, 0},
    RegisterDataCase{"Negative", "abc", -5, 0},
    RegisterDataCase{"LowestThatFits", "abc", -(1 << 30), 0},
    // Doubled sizes that a 32-bit signed size cannot hold leave the array empty.
    RegisterDataCase{"TwoToThirty", "abc", 1 << 30, 0},
    // Fits 32 bits, but no QByteArray can hold it: the allocation failure stays inside.
    RegisterDataCase{"JustBelowTwoToThirty", "abc", (1 << 30) - 1, 0},
    RegisterDataCase{"Largest", "abc", INT_MAX, 0},
    RegisterDataCase{"BelowLowest", "abc", -(1 << 30) - 1, 0},
    RegisterDataCase{"MostNegative", "abc", INT_MIN, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EntryPoints, ReCreatReadVarListEmptiesAHostList)
{
    Library &lib = sharedLibrary();
    QList<VarRecord> empty;
    EXPECT_EQ(lib.api.ReCreatReadVarList(&empty), 0);
    EXPECT_TRUE(empty.isEmpty());

    VarRecord record{};
    record.hostText1 = QString("temperature");
    QList<VarRecord> list;
    list.append(record);
    list.append(record);
    const QList<VarRecord> otherHolder = list;  // a second list sharing the records

    EXPECT_EQ(lib.api.ReCreatReadVarList(&list), 1);
    EXPECT_TRUE(list.isEmpty());
    ASSERT_EQ(otherHolder.size(), 2);
    EXPECT_EQ(otherHolder.first().hostText1, QString("temperature"));

    EXPECT_EQ(lib.api.ReCreatReadVarList(&list), 0);
}
