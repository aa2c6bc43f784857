// quorvane-host's command line: its options and help, and what main() reads from them
// before anything is opened.
#pragma once

#include "tools/registers/presets.h"
#include "tools/words/command_line.h"

#include <QtGlobal>

namespace host {

// Every option of quorvane-host, with the help and the exit statuses.
tools::CommandLine commandLine();

// The gate open, then the preset file (its [unit] section through `unit`), --word,
// --bit and --gate, in that order; a Fault names the option that was refused.
void applyPresets(tools::Registers &regs, const tools::CommandLine &options, const tools::PresetSection &unit);

// --cr-note-every in ms: whole seconds, up to a day.
qint64 crNoteEveryMs(const tools::CommandLine &options);

} // namespace host
