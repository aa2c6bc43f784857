#ifndef QUORVANE_COMMANDS_H
#define QUORVANE_COMMANDS_H

#include "frame.h"
#include "../interface/register_map.h"

namespace quorvane {

// Decodes one complete frame of `size` bytes and applies it to the registers.
// A handled command leaves its reply in `reply`; anything else leaves length 0.
// Returns 1 when a command keyword matched (gate open or not), else 0.
int handleFrame(const char *frame, int size, const RegisterAreas &registers, Reply *reply);

} // namespace quorvane

#endif
