#ifndef QUORVANE_DRIVER_OBJECT_H
#define QUORVANE_DRIVER_OBJECT_H

#include "../interface/export.h"
#include "../interface/host_records.h"

// The driver object, as the host declares it. The library holds exactly one, of
// static storage duration (driver/driver.h); one the host builds through the
// exported constructor is independent and used by no entry point.
class Quorvane {
public:
    QUORVANE_EXPORT Quorvane();

    ComInfo *comInfo;                       // the host's, not owned
    QList<ResultRecord> reservedLists[3];   // part of the host's common layout, never filled
    QList<FrameRecord> sendQueue;           // the reply queue's record (driver/reply_queue.h)
    ResultRecord result;                    // what DataCom returns
};

// The host allocates and destroys its own objects by this layout: the exported
// constructor must fill exactly that much.
static_assert(sizeof(Quorvane) == quorvane::layout::at(80, 112), "Quorvane size");

#endif
