/*
 * Has Windows look up the message for an error code, then copies it into a QString before the
 * system's buffer is freed.
 */
#include "system_message_win32.h"

namespace tools {

QString systemText(DWORD error)
{
    wchar_t *text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a buffer's address through this
    // argument, hence the cast of a pointer to a pointer.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message = n ? QString::fromWCharArray(text, int(n)).trimmed() : QString();
    if (text)
        LocalFree(text);
    return message;
}

} // namespace tools
