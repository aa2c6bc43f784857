#ifndef QUORVANE_COMMANDS_H
#define QUORVANE_COMMANDS_H

#include "frame.h"
#include "../interface/register_map.h"

namespace quorvane {

// A row of the command table.
struct Command;

// The command a complete frame of `size` bytes carries, if the gate lets it through;
// null when the frame gets silence (no command of that keyword and shape, gate not
// exactly 1, or no areas handed over yet). Nothing is written.
const Command *acceptFrame(const char *frame, int size, const RegisterAreas &registers);

// Applies an accepted command to the registers and writes its reply into `out`
// from position 0 (room for kReplyRoom bytes). Returns the reply's byte count.
int applyCommand(const Command &command, const char *frame, const RegisterAreas &registers, char *out);

} // namespace quorvane

#endif
