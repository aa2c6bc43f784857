#ifndef QUORVANE_REPLY_QUEUE_H
#define QUORVANE_REPLY_QUEUE_H

#include "../interface/host_records.h"
#include "../protocol/frame.h"

#include <cstring>

namespace quorvane {

// The reply queue. The protocol never has more than one reply outstanding, so the
// driver object's sendQueue list keeps a single record once the first reply is built
// and refills it in place: in the steady state a reply costs no allocation. Whether
// a reply is queued is kept here, beside the object, so the test each DataCom call
// makes is one load. Bytes the host copied out of `data` stay intact: a shared array
// is never written, and emptying lets go of any bytes still shared.
//
// The steady path (the record's own array refilled, nothing of the host's to drop)
// is inline; everything that allocates or releases is not.
class ReplyQueue {
public:
    // Most room the record's byte array keeps between replies: the longest reply
    // and what Qt's growth adds to it. Anything larger came from the host.
    static const int kMaxKeptCapacity = 64;

    explicit ReplyQueue(QList<FrameRecord> &records) : records_(records), record_(0), room_(0), queued_(0) {}

    void clear()
    {
        if (queued_)
            release();
    }

    // The queued record, or null.
    FrameRecord *first() const { return queued_; }

    // Empties the queue and gives room for the next reply, kReplyRoom bytes in the
    // record's own byte array; null, with the queue empty, when the array cannot be
    // allocated. The record then reads as new: host fields zero, Qt members
    // default-constructed.
    char *prepare()
    {
        queued_ = 0;
        if (!record_ || !ownRoom(record_->data))
            return prepareFresh();
        resetHostPart(*record_);
        // The array is the record's alone: data() makes no copy.
        room_ = record_->data.data();
        return room_;
    }

    // Queues the `length` bytes written into the room prepare() gave.
    void commit(int length)
    {
        // The size is set in place: resize() would be a call into Qt, and Qt 4's
        // resize() gives back room when a reply is shorter than half the array, so
        // that replies of varying length would reallocate. `size` is the same member
        // of the array's header in Qt 4 and Qt 5; the room holds the terminating zero.
        FrameRecord &record = *record_;
        room_[length] = '\0';
        record.data.data_ptr()->size = length;
        record.length = length;
        queued_ = &record;
    }

private:
    // An array that can take any reply in place: unshared, room for the longest, and
    // not more room than the record keeps.
    static bool ownRoom(const QByteArray &data)
    {
        return data.isDetached() && data.capacity() >= kReplyRoom && data.capacity() <= kMaxKeptCapacity;
    }

    // Host fields back to zero; Qt members the host set let go (dropHostValues).
    // A member still holding its default value is left alone: that test is one
    // comparison of handles, where isNull() would be a call into Qt.
    void resetHostPart(FrameRecord &record) const
    {
        std::memset(record.hostFields8, 0, sizeof record.hostFields8);
        std::memset(record.hostFields52, 0, sizeof record.hostFields52);
        std::memset(record.hostFields80, 0, sizeof record.hostFields80);
        if (!record.hostText1.isSharedWith(unsetText_) || !record.hostText2.isSharedWith(unsetText_)
            || !record.hostBytes.isSharedWith(unsetBytes_))
            dropHostValues(record);
    }

    void release();
    char *prepareFresh();
    static void dropHostValues(FrameRecord &record);

    QList<FrameRecord> &records_;
    FrameRecord *record_;  // the list's one record, once the first reply made it
    char *room_;           // its bytes, as the latest prepare() gave them
    FrameRecord *queued_;
    const QString unsetText_;    // default-constructed, as a reply's members are
    const QByteArray unsetBytes_;
};

} // namespace quorvane

#endif
