// A COM port's handle as the Windows line uses it: opened exclusively and without
// FILE_FLAG_OVERLAPPED, set for raw bytes, and the words for why it went.
#pragma once

#include "tools/line/line.h"

#include <QString>

#include <windows.h>

namespace tools {

// "COM3" is opened as \\.\COM3 (the only form that reaches COM10 and above); a name
// already in the device namespace is taken as it is.
QString devicePath(const QString &name);

// The port at `path`, set as `settings` say, with the read and write times below and
// its buffers cleared; INVALID_HANDLE_VALUE with the reason when it does not open.
HANDLE openSerialPort(const QString &path, const LineSettings &settings, QString *reason);

// Why a read or write failed, as a lost line's message gives it.
QString lossReason(DWORD error);

// A one-byte read ends when its byte arrives, or after kReadWakeMs with none: on a
// system that cannot cancel a blocked read (Wine 8.0 cannot), the line's thread still
// looks at what it was asked to do that often. Once the line has found that it cannot
// (kMissedWakes wakes that found the thread in its read and ended nothing, none that
// ended one), its reads end after kShortReadWakeMs, so that a write from another thread
// waits no longer than that.
const DWORD kReadWakeMs = 10;
const DWORD kShortReadWakeMs = 1;
const int kMissedWakes = 3;

// The read's time limit set to `ms`; false when the port refused it.
bool setReadWake(HANDLE port, DWORD ms);
// A write the port has not taken after this, plus twice each byte's time at the baud
// rate, returns with what it wrote: the rest waits, and the line is full.
const DWORD kWriteWaitMs = 100;

} // namespace tools
