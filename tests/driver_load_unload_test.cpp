// Loading and unloading the library a thousand times, each time with a reply queued
// at the unload: every load starts from a fresh driver object, every unload really
// unloads and releases the queued reply, and reply bytes the host kept stay intact.

#include "fuzz/mixed_traffic.h"
#include "support/host_library.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int kCycles = 1000;

} // namespace

using harness::stillLoaded;

TEST(LoadUnload, ThousandCyclesWithAReplyQueued)
{
    const std::string path = harness::libraryPath();
    ASSERT_FALSE(stillLoaded(path));

    // The commands that answer, in turn.
    std::vector<traffic::Step> answered;
    for (const traffic::Step &s : traffic::fixedSteps()) {
        if (!s.reply.isEmpty())
            answered.push_back(s);
    }
    ASSERT_EQ(answered.size(), 11u);

    struct Kept {
        QByteArray bytes;     // shares the reply's data until the unload
        QByteArray expected;
    };
    std::vector<Kept> kept;

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const traffic::Step &step = answered[cycle % answered.size()];
        {
            harness::Library lib(path);
            ASSERT_TRUE(lib.loaded()) << "cycle " << cycle << ": " << lib.error();
            ASSERT_EQ(lib.api.ComCommunication(), nullptr) << "cycle " << cycle << ": a reply before any request";
            harness::Registers regs;
            traffic::Host hostSide(lib, regs);
            const std::string fault = hostSide.send(step);
            ASSERT_TRUE(fault.empty()) << "cycle " << cycle << ": " << fault;

            auto *frame = static_cast<FrameRecord *>(lib.api.ComCommunication());
            ASSERT_NE(frame, nullptr);
            // Every other cycle the host keeps the bytes over the unload.
            if (cycle % 2 == 0)
                kept.push_back({frame->data, step.reply});
            lib.close();
        }
        ASSERT_FALSE(stillLoaded(path)) << "cycle " << cycle << ": still loaded after unloading";
        if (cycle % 2 == 0) {
            const Kept &k = kept.back();
            EXPECT_EQ(k.bytes, k.expected) << "cycle " << cycle;
            // The unloaded driver let go of its reference: the host's copy is the last.
            EXPECT_TRUE(k.bytes.isDetached()) << "cycle " << cycle << ": the queued reply was not released";
        }
    }

    ASSERT_EQ(kept.size(), std::size_t(kCycles / 2));
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].bytes, kept[i].expected) << "kept copy " << i;
}
