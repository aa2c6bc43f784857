#ifndef QUORVANE_REPLY_QUEUE_H
#define QUORVANE_REPLY_QUEUE_H

#include "../interface/host_records.h"

namespace quorvane {

// The reply queue: in the host's layout, one QList<FrameRecord>. The protocol never
// has more than one reply outstanding, so the list keeps a single record once the
// first reply is built and refills it in place: in the steady state a reply costs no
// allocation. A reply is never empty, so length 0 marks the record as emptied. Bytes
// the host copied out of `data` stay intact: Qt detaches a shared array before it is
// written, and emptying lets go of any bytes still shared.
class ReplyQueue {
public:
    bool isEmpty() const { return records_.isEmpty() || records_.first().length == 0; }

    void clear()
    {
        if (!isEmpty())
            release();
    }

    // The queued record, or null.
    FrameRecord *first() { return isEmpty() ? 0 : &records_.first(); }

    // Queues `length` (> 0) bytes as the one reply, in a record that reads as new:
    // host fields zero, Qt members default-constructed.
    void put(const char *bytes, int length);

private:
    void release();

    QList<FrameRecord> records_;
};

static_assert(sizeof(ReplyQueue) == sizeof(QList<FrameRecord>), "the queue is one list handle");

} // namespace quorvane

#endif
