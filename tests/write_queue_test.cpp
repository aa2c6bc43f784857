// The Windows line's write queue: a write reads its bytes from where they were when it
// was posted, while other threads queue more, so nothing queued behind it may move them.

#include "tools/line/write_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using tools::WriteQueue;

namespace {

std::string text(const QByteArray &bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

TEST(WriteQueue, PostedBytesStayPutWhileMoreIsQueued)
{
    WriteQueue queue;
    queue.append("RTV1\r\n");
    const QByteArray &posted = queue.post();
    const char *const at = posted.constData();
    ASSERT_EQ(posted.size(), 6);

    // Requests sent while the write runs (a master whose line does not drain): enough
    // growth that a buffer shared with the posted write would have been moved.
    qint64 queued = 0;
    for (int i = 0; i < 20000; ++i) {
        queue.append("RTV2\r\n");
        queued += 6;
    }
    queue.append(QByteArray(1 << 20, 'x'));
    queued += 1 << 20;

    EXPECT_EQ(posted.constData(), at);
    EXPECT_EQ(std::memcmp(at, "RTV1\r\n", 6), 0);
    EXPECT_EQ(posted.size(), 6);
    EXPECT_EQ(queue.size(), 6 + queued);
}

// Each step: append, post a write and expect its bytes, end it with `ends` bytes out;
// the queue's size after the step is what is not out yet.
struct Step {
    const char *append;
    const char *posted;
    qint64 ends;
    qint64 sizeAfter;
};

TEST(WriteQueue, WritesGoOutWholeAndInOrder)
{
    const Step steps[] = {
        {"RTV1\r\n", "RTV1\r\n", 6, 0},
        {"RFL1\r\n", "RFL1\r\n", 2, 4},            // a write cut short: its rest goes first
        {"RTV2\r\n", "L1\r\nRTV2\r\n", 0, 10},     // nothing out: all of it again
        {"", "L1\r\nRTV2\r\n", 99, 0},            // more than was posted counts as all
        {"SET1+0012\r\n", "SET1+0012\r\n", -1, 11}, // a negative count takes nothing
        {"", "SET1+0012\r\n", 11, 0},
        {"", "", 0, 0},
    };
    WriteQueue queue;
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string("append \"") + s.append + "\"");
        queue.append(s.append);
        EXPECT_EQ(text(queue.post()), s.posted);
        queue.written(s.ends);
        EXPECT_EQ(queue.size(), s.sizeAfter);
        EXPECT_EQ(queue.isEmpty(), s.sizeAfter == 0);
    }
}

TEST(WriteQueue, ClearDropsPostedAndQueued)
{
    WriteQueue queue;
    queue.append("RTV1\r\n");
    queue.post();
    queue.append("RTV2\r\n");
    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(text(queue.post()), "");
}

} // namespace
