#ifndef QUORVANE_DRIVER_OBJECT_H
#define QUORVANE_DRIVER_OBJECT_H

#include "records.h"
#include "../interface/export.h"

// The driver object, laid out as the host declares it. The library holds exactly one,
// of static storage duration (driver/driver.h); one the host builds through the
// exported constructor is independent and used by no entry point.
class Quorvane {
public:
    // Binds the host's Qt first (against Qt 4), so that an object the host builds
    // holds Qt's own null values, which the host's destructor can release.
    QUORVANE_EXPORT Quorvane();

    // The library's own object, built while the system loader runs the library's
    // constructors, when Qt may not be bound yet: it starts with stand-in values,
    // replaced by Qt's at the first entry-point call (driver.cpp).
    struct AtLoad {};
    explicit Quorvane(AtLoad);

    ComInfo *comInfo;                                         // the host's, not owned
    quorvane::qt::List<quorvane::ResultRecord> reservedLists[3];  // part of the host's common layout, never filled
    quorvane::qt::List<quorvane::FrameRecord> sendQueue;      // the reply queue's record (driver/reply_queue.h)
    quorvane::ResultRecord result;                            // what DataCom returns
};

// The host allocates and destroys its own objects by this layout: the exported
// constructor must fill exactly that much.
static_assert(sizeof(Quorvane) == quorvane::layout::at(80, 112), "Quorvane size");

#endif
