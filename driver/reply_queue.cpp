#include "reply_queue.h"

#include <cstddef>
#include <cstring>

namespace quorvane {

void ReplyQueue::dropHostValues(FrameRecord &record)
{
    // Whatever the host wrote goes as it would with the record itself.
    record.hostText1 = qt::Text();
    record.hostText2 = qt::Text();
    record.hostBytes = qt::Bytes();
}

void ReplyQueue::release()
{
    FrameRecord &record = *queued_;
    resetHostPart(record);
    // Only the array the latest reply was written into stays, unshared, for the next
    // reply. Bytes still shared go, and so does any array the host assigned, whatever
    // its room: raw bytes of the host's among them, which it may free once this call
    // is over (Qt 4's raw arrays report their size as room).
    if (!keepsRoom())
        record.data = qt::Bytes();
    queued_ = 0;
}

void ReplyQueue::put(const char *bytes, int length)
{
    // Memory running out anywhere here gets silence.
    queued_ = 0;
    if (!record_) {
        record_ = qt::append(records_, FrameRecord());  // plain fields zero, Qt members null
        if (!record_)
            return;
        // On an 8-byte-pointer build the record ends in padding, which the copy into
        // the list leaves as the allocator gave it: zeroed, so that every byte the
        // host is given no value for reads zero.
        const std::size_t end = offsetof(FrameRecord, hostFields80) + sizeof record_->hostFields80;
        std::memset(reinterpret_cast<unsigned char *>(record_) + end, 0, sizeof(FrameRecord) - end);
    }
    qt::Bytes &data = record_->data;
    if (!ownRoom(data) && !qt::freshRoom(data, kReplyRoom)) {
        room_ = 0;
        return;
    }
    // Unshared: data() copies nothing, unless the array is raw data the host
    // assigned, which it then copies into an array of the record's own.
    room_ = qt::writableData(data);
    if (!room_) {
        data = qt::Bytes();
        return;
    }
    std::memcpy(room_, bytes, std::size_t(length));
    commitInPlace(length);
}

} // namespace quorvane
