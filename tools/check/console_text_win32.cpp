#include "console_text.h"

#include "wide_win32.h"

#include <io.h>

// msvcrt's own split of the wide command line, as wmain would get it: CommandLineToArgvW
// would bring shell32.dll in.
extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int glob, int *startInfo);

namespace check {

std::vector<std::string> arguments(int argc, char **argv)
{
    int count = 0, startInfo = 0;
    wchar_t **wideArgv = nullptr, **env = nullptr;
    if (__wgetmainargs(&count, &wideArgv, &env, 0, &startInfo) != 0 || !wideArgv)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(utf8(wideArgv[i]));
    return out;
}

// A console takes UTF-16 whatever its code page; a file or a pipe gets UTF-8.
void writeText(std::FILE *stream, const std::string &text)
{
    std::fflush(stream);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::wstring w = wide(text);
        DWORD written = 0;
        WriteConsoleW(handle, w.data(), DWORD(w.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
}

} // namespace check
