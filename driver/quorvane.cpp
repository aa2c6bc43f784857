#include "quorvane.h"

#include "../protocol/commands.h"
#include "../protocol/frame.h"

Quorvane::Quorvane()
    : comInfo(0), result()
{
    sendQueue.clear();
}

ResultRecord *Quorvane::completeFrame(const char *bytes, int size,
                                      const quorvane::RegisterAreas &registers)
{
    quorvane::Reply reply;
    quorvane::handleFrame(bytes, size, registers, &reply);
    if (reply.length > 0)
        sendQueue.put(reply.bytes, reply.length);
    result.frameDone = 1;
    return &result;
}

namespace quorvane {

// Built at load, destroyed at unload. The links are zero before any constructor runs.
Quorvane instance;
HostLinks links;

} // namespace quorvane
