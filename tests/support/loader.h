// The operating system's loader, used the way the host uses it: load by path, resolve
// by name, unload. dlopen on Linux, LoadLibrary on Windows.
#pragma once

#include <string>

namespace host {
namespace loader {

// Null on failure, with the loader's own message in `error`.
void *open(const std::string &path, std::string &error);
void *symbol(void *handle, const char *name);
void close(void *handle);

// True while the library at `path` is mapped into this process; asks without loading it.
bool isLoaded(const std::string &path);

// `fileName` in the directory of the running program.
std::string besideProgram(const std::string &fileName);

} // namespace loader

// The exported constructor as a plain function pointer. On 32-bit Windows a member
// function takes `this` in a register (thiscall), elsewhere as its first argument.
#if defined(_WIN32) && defined(__i386__)
using ConstructorFn = void(__attribute__((thiscall)) *)(void *);
#else
using ConstructorFn = void (*)(void *);
#endif

} // namespace host
