#ifndef QUORVANE_REPLY_QUEUE_H
#define QUORVANE_REPLY_QUEUE_H

#include "../interface/host_records.h"

namespace quorvane {

// The reply queue. The protocol never has more than one reply outstanding, so the
// queue is one FrameRecord slot that is refilled in place: in the steady state a
// reply costs no allocation. Bytes the host copied out of `data` stay intact, since
// writing to a shared QByteArray detaches it first.
class ReplyQueue {
public:
    ReplyQueue() : held_(false) {}

    bool isEmpty() const { return !held_; }
    void clear() { held_ = false; }

    // The queued record, or null.
    FrameRecord *first() { return held_ ? &frame_ : 0; }

    // Queues `length` bytes as the one reply, in a record that reads as new: host
    // fields zero, Qt members default-constructed.
    void put(const char *bytes, int length);

private:
    FrameRecord frame_;
    bool held_;
};

} // namespace quorvane

#endif
