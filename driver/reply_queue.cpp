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

void ReplyQueue::release()
{
    // Whatever the host wrote into the record, or still shares of its bytes, goes as
    // it would with the record itself. Unshared bytes stay allocated for the next reply.
    FrameRecord &record = *queued_;
    std::memset(record.hostFields8, 0, sizeof record.hostFields8);
    std::memset(record.hostFields52, 0, sizeof record.hostFields52);
    std::memset(record.hostFields80, 0, sizeof record.hostFields80);
    resetIfSet(record.hostText1);
    resetIfSet(record.hostText2);
    resetIfSet(record.hostBytes);
    // Bytes still shared go, and so does an array with far more room than a reply
    // needs (one the host assigned): the record keeps a reply's worth at most.
    if (!record.data.isDetached() || record.data.capacity() > kMaxKeptCapacity)
        record.data = QByteArray();
    queued_ = 0;
}

void ReplyQueue::put(const char *bytes, int length)
{
    if (records_.isEmpty())
        records_.append(FrameRecord());  // plain fields zero, Qt members null
    FrameRecord &record = records_.first();
    record.data.resize(length);
    std::memcpy(record.data.data(), bytes, length);
    record.length = length;
    queued_ = &record;
}

} // namespace quorvane
