#include "reply_queue.h"

#include <cstring>

namespace quorvane {

namespace {

template <typename T>
void resetIfSet(T &value)
{
    if (!value.isNull())
        value = T();
}

} // namespace

void ReplyQueue::put(const char *bytes, int length)
{
    // The host may have written to the record it read; a reply must still look
    // like a freshly built one.
    std::memset(frame_.hostFields8, 0, sizeof frame_.hostFields8);
    std::memset(frame_.hostFields52, 0, sizeof frame_.hostFields52);
    std::memset(frame_.hostFields80, 0, sizeof frame_.hostFields80);
    resetIfSet(frame_.hostText1);
    resetIfSet(frame_.hostText2);
    resetIfSet(frame_.hostBytes);

    // resize() detaches when the host still shares the previous bytes and otherwise
    // reuses the buffer.
    frame_.data.resize(length);
    std::memcpy(frame_.data.data(), bytes, length);
    frame_.length = length;
    held_ = true;
}

} // namespace quorvane
