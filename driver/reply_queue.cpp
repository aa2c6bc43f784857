#include "reply_queue.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace quorvane {

void ReplyQueue::dropHostValues(FrameRecord &record)
{
    // Whatever the host wrote goes as it would with the record itself.
    record.hostText1 = QString();
    record.hostText2 = QString();
    record.hostBytes = QByteArray();
}

void ReplyQueue::release()
{
    FrameRecord &record = *queued_;
    resetHostPart(record);
    // Bytes still shared go, and so does an array with far more room than a reply
    // needs (one the host assigned): the record keeps a reply's worth at most.
    // Unshared bytes stay allocated for the next reply.
    if (!record.data.isDetached() || record.data.capacity() > kMaxKeptCapacity)
        record.data = QByteArray();
    queued_ = 0;
}

char *ReplyQueue::prepareFresh()
{
    // The first reply, and one after the host kept a copy or assigned an array of its
    // own: the record gets a fresh array with room for any reply, one allocation.
    try {
        if (!record_) {
            records_.append(FrameRecord());  // plain fields zero, Qt members null
            record_ = &records_.first();
            // On an 8-byte-pointer build the record ends in padding, which the copy
            // into the list leaves as the allocator gave it: zeroed, so that every
            // byte the host is given no value for reads zero.
            const std::size_t end = offsetof(FrameRecord, hostFields80) + sizeof record_->hostFields80;
            std::memset(reinterpret_cast<unsigned char *>(record_) + end, 0, sizeof(FrameRecord) - end);
        }
        resetHostPart(*record_);
        QByteArray fresh;
        fresh.reserve(kReplyRoom);
        // Swapped in, not assigned: a second reference would make data() copy it.
        record_->data.swap(fresh);
        room_ = record_->data.data();
        return room_;
    } catch (const std::bad_alloc &) {
        // Silence rather than an exception unwinding into the host.
        if (record_)
            record_->data = QByteArray();
        return 0;
    }
}

} // namespace quorvane
