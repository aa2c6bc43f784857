#include "reply_queue.h"

#include <cstring>
#include <new>

namespace quorvane {

namespace {

// A member still holding the default value it was built with is left alone; the test
// is one comparison of handles, where isNull() would be a call into Qt.
template <typename T>
void resetIfSet(T &value, const T &unset)
{
    if (!value.isSharedWith(unset))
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
    resetIfSet(record.hostText1, unsetText_);
    resetIfSet(record.hostText2, unsetText_);
    resetIfSet(record.hostBytes, unsetBytes_);
    // Bytes still shared go, and so does an array with far more room than a reply
    // needs (one the host assigned): the record keeps a reply's worth at most.
    if (!record.data.isDetached() || record.data.capacity() > kMaxKeptCapacity)
        record.data = QByteArray();
    queued_ = 0;
}

void ReplyQueue::put(const Reply &reply)
{
    if (!record_) {
        records_.append(FrameRecord());  // plain fields zero, Qt members null
        record_ = &records_.first();
    }
    FrameRecord &record = *record_;
    QByteArray &data = record.data;

    // The bytes are refilled in place while they are the record's alone and have room
    // for any reply. The first reply, and one after the host kept a copy or assigned
    // an array of its own, get a fresh array of that room: one allocation.
    if (!data.isDetached() || data.capacity() < kReplyRoom || data.capacity() > kMaxKeptCapacity) {
        try {
            QByteArray fresh;
            fresh.reserve(kReplyRoom);
            data = fresh;
        } catch (const std::bad_alloc &) {
            // Silence rather than an exception unwinding into the host.
            data = QByteArray();
            return;
        }
    }

    // data() finds the array unshared and makes no copy; the room holds the
    // terminating zero too. The size is set in place: resize() would be a call into
    // Qt, and Qt 4's resize() gives back room when a reply is shorter than half the
    // array, so that varying replies would reallocate. `size` is the same member of
    // the array's header in Qt 4 and Qt 5.
    char *bytes = data.data();
    std::memcpy(bytes, reply.bytes, kReplyRoom);
    bytes[reply.length] = '\0';
    data.data_ptr()->size = reply.length;
    record.length = reply.length;
    queued_ = &record;
}

} // namespace quorvane
