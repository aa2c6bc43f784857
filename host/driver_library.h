// The library as the host sees it: loaded by file name, every entry point resolved by
// name. The loader is the platform's (driver_library_posix.cpp: dlopen, after a check
// that the file is not cut short).
#pragma once

#include "interface/host_records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tools {

class DriverLibrary {
public:
    using SetComInfoFn = void (*)(ComInfo *);
    using FlashLocalRegisterFn = void (*)(std::uint8_t *, std::uint16_t *, std::int32_t);
    using RegistCallBackFuncIntfFn = void (*)(void *, void *);
    using DataComFn = void *(*)(const QByteArray *, std::int32_t);
    using ComCommunicationFn = void *(*)();

    // `path` as the user gave it; a relative one is taken from the current directory,
    // never searched for. Throws a Fault naming where it looked and why it failed, or
    // every entry point that is missing.
    explicit DriverLibrary(const QString &path);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary &) = delete;
    DriverLibrary &operator=(const DriverLibrary &) = delete;

    // The file loaded, as an absolute path.
    const QString &path() const { return path_; }

    // The entry points the host's loop calls; the other eight are resolved (the host
    // insists on all thirteen) but a responder's host never needs them.
    SetComInfoFn SetComInfo = nullptr;
    FlashLocalRegisterFn FlashLocalRegister = nullptr;
    RegistCallBackFuncIntfFn RegistCallBackFuncIntf = nullptr;
    DataComFn DataCom = nullptr;
    ComCommunicationFn ComCommunication = nullptr;

private:
    // Resolves the thirteen names through `symbol` (dlsym, GetProcAddress): the names it
    // did not find; none, and the members are set.
    QStringList bindEntryPoints(const std::function<void *(const char *)> &symbol);

    QString path_;
    void *handle_ = nullptr;
};

// "PATH lacks entry points A, B".
struct Fault;
Fault missingEntryPoints(const QString &path, const QStringList &missing);

// The thirteen names the host resolves.
const QStringList &entryPointNames();

// --library when given (a Fault for an empty one), else the library's file beside the
// program, else the one built with it.
QString libraryPath(bool given, const QString &option);

// frameDone of the ResultRecord that DataCom returned: the 32-bit value at offset 20.
std::int32_t frameDone(const void *result);

} // namespace tools
