#ifndef QUORVANE_DRIVER_H
#define QUORVANE_DRIVER_H

// The library's one driver object, the values kept beside it, and what DataCom and
// ComCommunication do with them.

#include "quorvane.h"
#include "reply_queue.h"
#include "../interface/register_map.h"
#include "../protocol/frame.h"

namespace quorvane {

// Values handed over by the host and kept beside the driver object.
struct HostLinks {
    void *callback;         // stored, never called
    void *callbackContext;
    RegisterAreas registers;
    qint32 localCount;      // stored, never read
};

// Built at load, destroyed at unload (driver.cpp).
extern Quorvane instance;
extern HostLinks links;
extern ReplyQueue replies;  // instance.sendQueue

// Binds the host's Qt (against Qt 4) and gives the library's object Qt's own null
// values in place of the stand-ins it was built with. Every entry point's first call
// does it; once tried, the outcome stands.
void bindHostQt();
inline void bindOnFirstCall()
{
    if (!qt::bindTried())
        bindHostQt();
}

// A whole frame: decoded, applied and answered, its reply replacing the previous one.
// Without the host's Qt nothing can be answered: the frame is left unconsumed.
ResultRecord *completeFrame(const char *bytes, int size);

// No complete frame while a reply is still queued: the queue emptied, frameDone 0.
ResultRecord *noFrameDropReply();

// Frame handling behind DataCom. The completion test is inline so that partial data,
// which a host passes far more often than whole frames, costs no call.
inline ResultRecord *dataCom(const qt::Bytes *received, int count)
{
    bindOnFirstCall();
    // A count too short for any frame is judged without looking at the array.
    if (count >= kMinFrameCount && received) {
        const char *bytes = received->constData();
        const int size = received->size();
        if (isFrameComplete(bytes, size, count))
            return completeFrame(bytes, size);
    }
    // Either way the previous reply goes: the queue never holds a reply older than
    // the latest call. Emptying it is out of line, so that the usual case, nothing
    // queued, makes no call and needs no stack frame.
    if (replies.first())
        return noFrameDropReply();
    instance.result.frameDone = 0;
    return &instance.result;
}

inline FrameRecord *comCommunication()
{
    bindOnFirstCall();
    return replies.first();
}

} // namespace quorvane

#endif
