#ifndef QUORVANE_DRIVER_H
#define QUORVANE_DRIVER_H

#include "reply_queue.h"
#include "../protocol/frame.h"
#include "../interface/export.h"
#include "../interface/host_records.h"
#include "../interface/register_map.h"

// The driver object. The library holds exactly one, of static storage duration;
// every entry point acts on it. One the host builds through the exported
// constructor is independent and unused.
class Quorvane {
public:
    QUORVANE_EXPORT Quorvane();

    // Frame handling behind DataCom. The completion test is inline so that partial
    // data, which a host passes far more often than whole frames, costs no call.
    ResultRecord *dataCom(const QByteArray *received, int count,
                          const quorvane::RegisterAreas &registers)
    {
        const char *bytes = received ? received->constData() : 0;
        const int size = received ? received->size() : 0;

        // The queue never holds a reply older than the latest call.
        sendQueue.clear();
        if (!quorvane::isFrameComplete(bytes, size, count)) {
            result.frameDone = 0;
            return &result;
        }
        return completeFrame(bytes, size, registers);
    }
    FrameRecord *comCommunication() { return sendQueue.first(); }

private:
    // A whole frame: decoded, applied and answered.
    ResultRecord *completeFrame(const char *bytes, int size, const quorvane::RegisterAreas &registers);

public:
    ComInfo *comInfo;                       // the host's, not owned
    QList<ResultRecord> reservedLists[3];   // part of the host's common layout, never filled
    quorvane::ReplyQueue sendQueue;         // at most one reply: the latest DataCom's
    ResultRecord result;                    // what DataCom returns
};

// The host may build a Quorvane of its own from its declaration of the class: the
// exported constructor must fill exactly that much.
static_assert(sizeof(Quorvane) == quorvane::layout::at(80, 112), "Quorvane size");

namespace quorvane {

// Values handed over by the host and kept beside the driver object.
struct HostLinks {
    void *callback;         // stored, never called
    void *callbackContext;
    RegisterAreas registers;
    qint32 localCount;      // stored, never read
};

// The library's one driver object and the values beside it, defined in
// quorvane.cpp and reached by the entry points without a call.
extern Quorvane instance;
extern HostLinks links;

inline Quorvane &driver()
{
    return instance;
}

inline HostLinks &hostLinks()
{
    return links;
}

} // namespace quorvane

#endif
