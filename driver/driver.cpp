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
    const RegisterAreas &registers = links.registers;
    const Command *command = acceptFrame(bytes, size, registers);
    if (!command) {
        replies.clear();
    } else if (char *room = replies.prepare()) {
        // The reply is written straight into the record's bytes.
        replies.commit(applyCommand(*command, bytes, registers, room));
    } else {
        // No bytes for a reply could be had: the command still takes effect, and the
        // master gets silence.
        char scratch[kReplyRoom];
        applyCommand(*command, bytes, registers, scratch);
    }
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
