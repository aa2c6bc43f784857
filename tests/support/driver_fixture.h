// A loaded library with fresh register areas handed over and the gate open.
#pragma once

#include "host_library.h"
#include "interface/register_map.h"

#include <gtest/gtest.h>

namespace harness {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.loaded()) << lib.error();
        ASSERT_TRUE(lib.missing().empty());
        lib.api.FlashLocalRegister(regs.bits(), regs.words(), Registers::kWordCount);
        regs.bits()[quorvane::kGateBit] = 1;
    }

    // One exchange whose invariants must hold, whatever it answered.
    Exchange send(const QByteArray &request, std::optional<int> count = std::nullopt)
    {
        Exchange ex = exchange(lib, regs, request, count);
        for (const auto &v : ex.violations)
            ADD_FAILURE() << printable(request) << ": " << v;
        return ex;
    }

    Library &lib = sharedLibrary();
    Registers regs;
};

} // namespace harness
