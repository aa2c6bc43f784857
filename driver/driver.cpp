#include "driver.h"

#include "../protocol/commands.h"

namespace quorvane {

// Zero before any constructor runs; constructed at load in this order, destroyed at
// unload in the reverse one.
Quorvane instance((Quorvane::AtLoad()));
HostLinks links;
ReplyQueue replies(instance.sendQueue);

void bindHostQt()
{
    if (!qt::bind())
        return;
    // Nothing is queued yet: every Qt member still holds its stand-in.
    for (int i = 0; i < 3; ++i)
        instance.reservedLists[i].clear();
    instance.sendQueue.clear();
    instance.result.hostText1 = qt::Text();
    instance.result.hostText2 = qt::Text();
    instance.result.hostBytes = qt::Bytes();
}

ResultRecord *completeFrame(const char *bytes, int size)
{
    if (!qt::bound()) {
        instance.result.frameDone = 0;
        return &instance.result;
    }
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
