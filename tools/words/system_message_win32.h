// A Windows error code's own text, for the messages that report it.
#pragma once

#include <QString>
#include <QStringList>

#include <windows.h>

namespace tools {

// FormatMessage's text for `error`, trimmed, its inserts left as they are ("%1 is not
// a valid Win32 application."); empty when the system has none.
QString systemText(DWORD error);

// "text (error N)" as the tools print a Windows error: the system's text with its
// inserts filled from `inserts` (%1 the first; one not given reads "?") and without its
// final full stop; "system error (error N)" when the system has no text.
QString systemMessage(DWORD error, const QStringList &inserts = QStringList());

} // namespace tools
