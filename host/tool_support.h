// What the stand-in host and the master tool share: the library loaded by path with its
// thirteen entry points, register names and units, byte escaping, serial-line settings
// and a clean stop on SIGINT / SIGTERM. Nothing here knows the driver's internals.
#pragma once

#include "interface/host_records.h"
#include "interface/register_map.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCommandLineParser;
class QSerialPort;
class QSocketNotifier;

namespace tools {

// A fault in the command line, a preset or the environment. main() prints its message
// as one line on stderr and exits with status 2.
struct Fault {
    QString message;
};

// The library as the host sees it: loaded by file name, every entry point resolved by
// name. Construction throws a Fault naming every entry point that is missing.
class DriverLibrary {
public:
    using SetComInfoFn = void (*)(ComInfo *);
    using FlashLocalRegisterFn = void (*)(std::uint8_t *, std::uint16_t *, std::int32_t);
    using RegistCallBackFuncIntfFn = void (*)(void *, void *);
    using DataComFn = void *(*)(const QByteArray *, std::int32_t);
    using ComCommunicationFn = void *(*)();

    explicit DriverLibrary(const QString &path);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary &) = delete;
    DriverLibrary &operator=(const DriverLibrary &) = delete;

    const QString &path() const { return path_; }

    // The entry points the host's loop calls; the other eight are resolved (the host
    // insists on all thirteen) but a responder's host never needs them.
    SetComInfoFn SetComInfo = nullptr;
    FlashLocalRegisterFn FlashLocalRegister = nullptr;
    RegistCallBackFuncIntfFn RegistCallBackFuncIntf = nullptr;
    DataComFn DataCom = nullptr;
    ComCommunicationFn ComCommunication = nullptr;

private:
    QString path_;
    void *handle_ = nullptr;
};

// The thirteen names the host resolves.
const QStringList &entryPointNames();

// --library when given, else Quorvane.so beside the program, else the one built with it.
QString libraryPath(const QString &option);

// frameDone of the ResultRecord that DataCom returned: the 32-bit value at offset 20.
std::int32_t frameDone(const void *result);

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

// --baud, --parity, --data, --stop: added to a parser, applied to a port (throws a
// Fault for a value the port cannot take), and the port opened (Fault naming the reason).
void addLineOptions(QCommandLineParser &parser);
void applyLineOptions(const QCommandLineParser &parser, QSerialPort &port);
void openPort(QSerialPort &port, const QString &device);

// SIGINT and SIGTERM through a self-pipe: the handler only writes a byte, the event
// loop calls `onStop` with the signal number.
class StopSignals {
public:
    explicit StopSignals(std::function<void(int)> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    std::function<void(int)> onStop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// "12:34:56.789"
QString timeOfDay();

// One line on stdout, flushed (other programs wait on these lines).
void printLine(const QString &line);

} // namespace tools
