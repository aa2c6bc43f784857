// What the stand-in host and the master tool share that is plain text and numbers:
// faults, register names and units, byte escaping, messages that quote input, and
// output lines. Portable Qt Core only (Qt 4.8 and Qt 5); the line, the library loader
// and the signals have files of their own.
#pragma once

#include "interface/register_map.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace tools {

// A fault in the command line, a preset or the environment. main() prints its message
// as one line on stderr and exits with `status` (2 unless said otherwise).
struct Fault {
    QString message;
    int status = 2;
};

// Register map look-ups.
const quorvane::RegisterInfo *findRegister(quorvane::RegisterArea area, int index);
const quorvane::RegisterInfo *findRegister(const QString &name);
bool isSigned(const quorvane::RegisterInfo &r);

// "bit 40 start request", "word 20 set value", "bit 57 (unmapped)".
QString registerLabel(quorvane::RegisterArea area, int index);

// A word register's value in its unit: "-25.0" for -250 in a signed word.
QString wordValueText(int index, std::uint16_t raw);

// Fixed-point text with at most one decimal ("25.3", "-5", "+0.5") in tenths, or nothing.
std::optional<int> parseTenths(const QString &text);
QString tenthsText(int tenths);

// Bytes as text: control bytes, '"' and '\' escaped ("RTV1\r\n"), or as hex pairs.
QString escaped(const QByteArray &bytes);
QString hexBytes(const QByteArray &bytes);
// The reverse of escaped(): \r \n \t \\ \" \xNN; throws a Fault on a bad escape.
QByteArray unescaped(const QString &text);

// Input as a message may quote it: control and other unprintable characters escaped
// (\x1b, \u200b), and at most `limit` characters, the rest counted ("... (52428800
// characters)"), so that no value from a file or an argument reaches the terminal raw
// or floods it.
const int kQuotedLimit = 64;
QString quoted(const QString &text, int limit = kQuotedLimit);
// A file or device name the same way, with room for any real path.
QString quotedPath(const QString &path);

// Whether `bytes` are UTF-8 text; else the offset of the first byte that is not.
std::optional<int> firstNonUtf8(const QByteArray &bytes);

// "12:34:56.789"
QString timeOfDay();

// One line on stdout, flushed (other programs wait on these lines), or on stderr as
// "program: message". Both write UTF-8, whatever the locale.
void printLine(const QString &line);
void printError(const QString &program, const QString &message);

} // namespace tools
