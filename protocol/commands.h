#ifndef QUORVANE_COMMANDS_H
#define QUORVANE_COMMANDS_H

#include "frame.h"
#include "../interface/register_map.h"

namespace quorvane {

// Decodes one complete frame of `size` bytes. A command the gate lets through is
// applied to the registers and its reply written into `out` from position 0 (room
// for kReplyRoom bytes); returns the reply's byte count. Returns 0, having written
// nothing anywhere, for a frame that gets silence: no command of that keyword and
// shape, gate not exactly 1, or no areas handed over yet.
int handleFrame(const char *frame, int size, const RegisterAreas &registers, char *out);

} // namespace quorvane

#endif
