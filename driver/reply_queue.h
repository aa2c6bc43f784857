#ifndef QUORVANE_REPLY_QUEUE_H
#define QUORVANE_REPLY_QUEUE_H

#include "records.h"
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
    // Most room the record's byte array keeps between replies. The driver's own
    // arrays have room for kReplyRoom bytes; anything much larger came from the host.
    static const int kMaxKeptCapacity = 64;

    explicit ReplyQueue(qt::List<FrameRecord> &records) : records_(records), record_(0), room_(0), queued_(0) {}

    void clear()
    {
        if (queued_)
            release();
    }

    // The queued record, or null.
    FrameRecord *first() const { return queued_; }

    // The record's own bytes, when the next reply can be written into them as they
    // are: the array the latest reply was written into, still unshared, with room
    // for any reply. Null otherwise (no reply yet, a copy the host kept, an array it
    // assigned). Nothing changes until commitInPlace().
    char *roomInPlace() const { return keepsRoom() ? room_ : 0; }

    // Empties the queue and queues the `length` bytes written into roomInPlace(), in
    // a record that reads as new: host fields zero, Qt members default-constructed.
    void commitInPlace(int length)
    {
        FrameRecord &record = *record_;
        resetHostPart(record);
        // The size is set in place: resize() may be a call into Qt, and Qt 4's
        // resize() gives back room when a reply is shorter than half the array, so
        // that replies of varying length would reallocate. `size` is the same member
        // of the array's header in Qt 4 and Qt 5; the room holds the terminating zero.
        room_[length] = '\0';
        record.data.data_ptr()->size = length;
        record.length = length;
        queued_ = &record;
    }

    // The same for a reply written elsewhere: the record gets bytes of its own with
    // room for any reply (the one allocation of a first reply, or of one after the
    // host kept a copy). A reply whose bytes cannot be allocated leaves the queue
    // empty.
    void put(const char *bytes, int length);

private:
    // An array that can take any reply in place: unshared, room for the longest, and
    // not more room than the record keeps.
    static bool ownRoom(const qt::Bytes &data)
    {
        return data.isDetached() && data.capacity() >= kReplyRoom && data.capacity() <= kMaxKeptCapacity;
    }

    // The record still holds the array the latest reply was written into, unshared
    // and of a size worth keeping.
    bool keepsRoom() const { return record_ && record_->data.constData() == room_ && ownRoom(record_->data); }

    // Host fields back to zero; Qt members the host set let go (dropHostValues).
    // A member still holding its default value is left alone: that test is one
    // comparison of handles.
    static void resetHostPart(FrameRecord &record)
    {
        std::memset(record.hostFields8, 0, sizeof record.hostFields8);
        std::memset(record.hostFields52, 0, sizeof record.hostFields52);
        std::memset(record.hostFields80, 0, sizeof record.hostFields80);
        if (!qt::isDefault(record.hostText1) || !qt::isDefault(record.hostText2) || !qt::isDefault(record.hostBytes))
            dropHostValues(record);
    }

    void release();
    static void dropHostValues(FrameRecord &record);

    qt::List<FrameRecord> &records_;
    FrameRecord *record_;  // the list's one record, once the first reply made it
    char *room_;           // its bytes, as the latest reply was written into them
    FrameRecord *queued_;
};

} // namespace quorvane

#endif
