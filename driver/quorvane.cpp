#include "quorvane.h"

#include "../protocol/commands.h"
#include "../protocol/frame.h"

Quorvane::Quorvane()
    : comInfo(0), result()
{
    sendQueue.clear();
}

ResultRecord *Quorvane::dataCom(const QByteArray *received, int count,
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

    quorvane::Reply reply;
    quorvane::handleFrame(bytes, size, registers, &reply);
    if (reply.length > 0)
        sendQueue.put(reply.bytes, reply.length);
    result.frameDone = 1;
    return &result;
}

namespace quorvane {

namespace {

// Built at load, destroyed at unload. The links are zero before any constructor runs.
Quorvane instance;
HostLinks links;

} // namespace

Quorvane &driver()
{
    return instance;
}

HostLinks &hostLinks()
{
    return links;
}

} // namespace quorvane
