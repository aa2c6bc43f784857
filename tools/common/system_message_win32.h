// A Windows error code's own text, for the messages that report it.
#pragma once

#include <QString>

#include <windows.h>

namespace tools {

// FormatMessage's text for `error`, without its inserts filled and trimmed; empty when
// the system has none.
QString systemText(DWORD error);

} // namespace tools
