// The library as the tools load it: by the path the user gave, every entry point
// resolved by name (loader/), with a message that says where it was looked for and
// why it did not load. Checking that the file is not cut short is the platform's
// (driver_library_posix.cpp, driver_library_win32.cpp).
#pragma once

#include "tools/loader/loader.h"

#include <QString>

#include <memory>

namespace tools {

class DriverLibrary {
public:
    // `path` as the user gave it; a relative one is taken from the current directory,
    // never searched for. Throws a Fault naming where it looked and why it failed, or
    // every entry point that is missing.
    explicit DriverLibrary(const QString &path);

    // The file loaded, as an absolute path.
    const QString &path() const { return path_; }

    // All thirteen are resolved (the host insists on them); a responder's host calls
    // SetComInfo, FlashLocalRegister, RegistCallBackFuncIntf, DataCom and
    // ComCommunication.
    const loader::EntryPoints &api() const { return library_->api; }

private:
    QString path_;
    std::unique_ptr<loader::Library> library_;
};

// --library when given (a Fault for an empty one), else the library's file beside the
// program, else the one built with it.
QString libraryPath(bool given, const QString &option);

// The platform's part. The path as the messages name it, and as the loader takes it.
QString nativePath(const QString &path);
std::string loaderPath(const QString &native);
// Why the file at `path` cannot load, found before the loader tries: a file cut short
// (the loader would map it and crash, or call it "not a valid application"); empty
// when the loader is to say.
QString refusal(const QString &path);
// Why the loader refused the file at `native`, as a message ends.
QString loadFailure(const loader::Failure &failure, const QString &native);

} // namespace tools
