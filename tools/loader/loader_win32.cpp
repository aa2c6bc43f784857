#include "loader.h"

#include <windows.h>

namespace loader {

const char *const kLibraryFile = "Quorvane.dll";

namespace {

std::wstring wide(const std::string &text, UINT codePage = CP_UTF8)
{
    const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &out[0], n);
    return out;
}

std::string utf8(const wchar_t *text, int size)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, size, &out[0], n, nullptr, nullptr);
    return out;
}

} // namespace

void *open(const std::string &path, Mode mode, Failure *failure)
{
    const std::wstring file = wide(path);
    HMODULE module;
    DWORD error;
    if (mode == BesideLibraryLoad) {
        // No "cannot find the DLL" dialog box: the caller reports the failure.
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        error = GetLastError();
        SetErrorMode(oldMode);
    } else {
        module = LoadLibraryW(file.c_str());
        error = GetLastError();
    }
    if (!module && failure) {
        failure->code = error;
        failure->text = "LoadLibrary failed with error " + std::to_string(error);
    }
    return reinterpret_cast<void *>(module);
}

void *symbol(void *handle, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void close(void *handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}

bool isLoaded(const std::string &path)
{
    return GetModuleHandleW(wide(path).c_str()) != nullptr;
}

std::string programPath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n;
    while ((n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()))) == buffer.size())
        buffer.resize(buffer.size() * 2);
    return utf8(buffer.data(), int(n));
}

std::string pathArgument(const char *argument)
{
    const std::wstring text = wide(argument, CP_ACP);
    return utf8(text.data(), int(text.size()));
}

} // namespace loader
