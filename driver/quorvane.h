#ifndef QUORVANE_DRIVER_H
#define QUORVANE_DRIVER_H

#include "reply_queue.h"
#include "../interface/export.h"
#include "../interface/host_records.h"
#include "../interface/register_map.h"

// The driver object. The library holds exactly one, of static storage duration;
// every entry point acts on it. One the host builds through the exported
// constructor is independent and unused.
class Quorvane {
public:
    QUORVANE_EXPORT Quorvane();

    // Frame handling behind DataCom.
    ResultRecord *dataCom(const QByteArray *received, int count,
                          const quorvane::RegisterAreas &registers);
    FrameRecord *comCommunication() { return sendQueue.first(); }

    ComInfo *comInfo;                       // the host's, not owned
    QList<ResultRecord> reservedLists[3];   // part of the host's common layout, never filled
    quorvane::ReplyQueue sendQueue;         // at most one reply: the latest DataCom's
    ResultRecord result;                    // what DataCom returns
};

namespace quorvane {

// Values handed over by the host and kept beside the driver object.
struct HostLinks {
    void *callback;         // stored, never called
    void *callbackContext;
    RegisterAreas registers;
    qint32 localCount;      // stored, never read
};

// The library's one driver object and the values beside it.
Quorvane &driver();
HostLinks &hostLinks();

} // namespace quorvane

#endif
