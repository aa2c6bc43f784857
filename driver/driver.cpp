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
    // The reply is written straight into the record's bytes when they can take it as
    // they are; otherwise into scratch, to be queued in a fresh array.
    char scratch[kReplyRoom];
    char *room = replies.roomInPlace();
    const int length = handleFrame(bytes, size, links.registers, room ? room : scratch);
    if (length == 0)
        replies.clear();
    else if (room)
        replies.commitInPlace(length);
    else
        replies.put(scratch, length);
    instance.result.frameDone = 1;
    return &instance.result;
}

ResultRecord *noFrameDropReply()
{
    replies.clear();
    instance.result.frameDone = 0;
    return &instance.result;
}

} // namespace quorvane
