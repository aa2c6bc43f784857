// The operating system's loader, used the way a host uses it: load the library by
// path, resolve the entry points by name, unload. dlopen on Linux (loader_posix.cpp),
// LoadLibrary on Windows (loader_win32.cpp). Paths are UTF-8 std::strings.
#pragma once

#include "entry_points.h"

#include <string>
#include <vector>

namespace loader {

// Quorvane.dll or Quorvane.so: the file name the host looks for.
extern const char *const kLibraryFile;

enum Mode {
    // As the host loads a driver: dlopen(RTLD_NOW | RTLD_LOCAL), LoadLibrary.
    HostLoad,
    // The same on Linux. On Windows the DLLs it needs are looked for beside it first
    // (LoadLibraryEx with the altered search path), and a failure is reported, never
    // shown in a dialog box: for a program handed a DLL from another folder.
    BesideLibraryLoad,
};

// Why a load failed: the loader's own words (dlerror) or, on Windows, "LoadLibrary
// failed with error N" with N in `code`.
struct Failure {
    std::string text;
    unsigned long code = 0;
};

// Null on failure, with the reason in `failure`.
void *open(const std::string &path, Mode mode, Failure *failure);
void *symbol(void *handle, const char *name);
void close(void *handle);

// True while the library at `path` is mapped into this process; asks without loading
// it or taking a reference.
bool isLoaded(const std::string &path);

// The running program's file, and `fileName` in its folder.
std::string programPath();
std::string besideProgram(const std::string &fileName);

// A path from the command line as open() takes it: argv is in the ANSI code page on
// Windows, already the system's bytes elsewhere.
std::string pathArgument(const char *argument);

// A library loaded and its entry points resolved; unloaded when it goes.
class Library {
public:
    explicit Library(const std::string &path, Mode mode = HostLoad);
    ~Library();
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The load's failure, when not loaded.
    const std::string &error() const { return failure_.text; }
    const Failure &failure() const { return failure_; }
    // The entry points it does not export, in the host's order; the others are set.
    const std::vector<std::string> &missing() const { return missing_; }
    void *handle() const { return handle_; }
    // Any exported name, null when absent or not loaded.
    void *symbol(const char *name) const;
    void close();

    EntryPoints api;

private:
    void *handle_ = nullptr;
    Failure failure_;
    std::vector<std::string> missing_;
};

} // namespace loader
