#include "driver.h"

#include "../protocol/commands.h"

namespace quorvane {

// Zero before any constructor runs; constructed at load in this order, destroyed at
// unload in the reverse one.
Quorvane instance;
HostLinks links;
ReplyQueue replies(instance.sendQueue);

ResultRecord *completeFrame(const char *bytes, int size)
{
    replies.clear();
    Reply reply = Reply();
    handleFrame(bytes, size, links.registers, &reply);
    if (reply.length > 0)
        replies.put(reply);
    instance.result.frameDone = 1;
    return &instance.result;
}

} // namespace quorvane
