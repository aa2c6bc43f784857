#ifndef QUORVANE_REPLY_QUEUE_H
#define QUORVANE_REPLY_QUEUE_H

#include "../interface/host_records.h"
#include "../protocol/frame.h"

namespace quorvane {

// The reply queue. The protocol never has more than one reply outstanding, so the
// driver object's sendQueue list keeps a single record once the first reply is built
// and refills it in place: in the steady state a reply costs no allocation. Whether
// a reply is queued is kept here, beside the object, so the test each DataCom call
// makes is one load. Bytes the host copied out of `data` stay intact: Qt detaches a
// shared array before it is written, and emptying lets go of any bytes still shared.
class ReplyQueue {
public:
    // Most room the record's byte array keeps between replies: the longest reply
    // and what Qt's growth adds to it. Anything larger came from the host.
    static const int kMaxKeptCapacity = 64;

    explicit ReplyQueue(QList<FrameRecord> &records) : records_(records), record_(0), queued_(0) {}

    void clear()
    {
        if (queued_)
            release();
    }

    // The queued record, or null.
    FrameRecord *first() const { return queued_; }

    // Queues the reply, in a record that reads as new: host fields zero, Qt members
    // default-constructed. A reply whose bytes cannot be allocated is not queued.
    void put(const Reply &reply);

private:
    void release();

    QList<FrameRecord> &records_;
    FrameRecord *record_;  // the list's one record, once the first reply made it
    FrameRecord *queued_;
    const QString unsetText_;    // default-constructed, as a reply's members are
    const QByteArray unsetBytes_;
};

} // namespace quorvane

#endif
