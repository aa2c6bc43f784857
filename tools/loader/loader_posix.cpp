#include "loader.h"

#include <dlfcn.h>
#include <unistd.h>

namespace loader {

const char *const kLibraryFile = "Quorvane.so";

void *open(const std::string &path, Mode, Failure *failure)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && failure)
        failure->text = dlerror();
    return handle;
}

void *symbol(void *handle, const char *name)
{
    return dlsym(handle, name);
}

void close(void *handle)
{
    dlclose(handle);
}

bool isLoaded(const std::string &path)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

std::string programPath()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    return std::string(buffer.data(), n > 0 ? std::size_t(n) : 0);
}

std::string pathArgument(const char *argument)
{
    return argument;
}

} // namespace loader
