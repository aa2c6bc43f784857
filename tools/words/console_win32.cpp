#include "tools/words/command_line.h"
#include "tools/words/console.h"
#include "tools/words/messages.h"
#include "tools/words/system_message_win32.h"
#include "tools/words/unwind_tables_win32.h"

#include <QCoreApplication>

#include <windows.h>

namespace tools {

namespace {

// A function of a DLL the process holds already (QtCore4.dll brings user32.dll). The
// tools import nothing but QtCore4.dll, KERNEL32.dll and msvcrt.dll, so user32.dll's
// functions are looked up rather than linked.
template <typename Function>
Function systemFunction(const wchar_t *dll, const char *name)
{
    HMODULE module = GetModuleHandleW(dll);
    if (!module)
        module = LoadLibraryW(dll);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

bool underWine()
{
    return systemFunction<void (*)()>(L"ntdll.dll", "wine_get_version") != nullptr;
}

// What Qt 4's event dispatcher does first when the loop starts: a hidden top-level
// window (no parent, no style; not a message-only one, which Wine would make without
// its graphics driver) of a class of its own. 0 when it can be made, else the error
// (which may be 0 itself: Wine without a display says nothing), with `failed` set.
DWORD hiddenWindowError(bool *failed)
{
    using RegisterClassExFn = ATOM(WINAPI *)(const WNDCLASSEXW *);
    using UnregisterClassFn = BOOL(WINAPI *)(LPCWSTR, HINSTANCE);
    using CreateWindowExFn = HWND(WINAPI *)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU,
                                            HINSTANCE, LPVOID);
    using DestroyWindowFn = BOOL(WINAPI *)(HWND);
    const auto registerClass = systemFunction<RegisterClassExFn>(L"user32.dll", "RegisterClassExW");
    const auto unregisterClass = systemFunction<UnregisterClassFn>(L"user32.dll", "UnregisterClassW");
    const auto createWindow = systemFunction<CreateWindowExFn>(L"user32.dll", "CreateWindowExW");
    const auto destroyWindow = systemFunction<DestroyWindowFn>(L"user32.dll", "DestroyWindow");
    const auto windowProc = systemFunction<WNDPROC>(L"user32.dll", "DefWindowProcW");
    *failed = true;
    if (!registerClass || !unregisterClass || !createWindow || !destroyWindow || !windowProc)
        return GetLastError();

    const wchar_t *className = L"QuorvaneEventLoopProbe";
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    SetLastError(0);
    if (!registerClass(&windowClass))
        return GetLastError();
    SetLastError(0);
    const HWND window = createWindow(0, className, className, 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    const DWORD error = GetLastError();
    if (window) {
        destroyWindow(window);
        *failed = false;
    }
    unregisterClass(className, instance);
    return window ? 0 : error;
}

} // namespace

QStringList programArguments(int, char **)
{
    // Before the first argument can be refused with a throw.
    registerUnwindTables();
    // Qt takes them from the wide command line, which keeps every character.
    return QCoreApplication::arguments().mid(1);
}

void useUtf8Console()
{
    static const bool done = SetConsoleOutputCP(CP_UTF8) || true;
    (void)done;
}

// Qt 4's dispatcher gets its timers and posted events through a hidden window; when it
// cannot make one it only warns, and the program never hears of its line or of Ctrl-C
// again. Wine makes windows through its graphics driver, which without a display (no
// DISPLAY, no X server) makes none, unless it is the null driver.
void requireEventLoop()
{
    registerUnwindTables();  // its Fault may be the program's first throw
    bool failed = false;
    const DWORD error = hiddenWindowError(&failed);
    if (!failed)
        return;
    const QString code = error ? QString(" (error %1)").arg(error) : QString();
    if (underWine()) {
        throw Fault{"Qt's event loop cannot run: Wine cannot make its hidden window without a display" + code
                    + "; select Wine's null graphics driver once with"
                      " wine reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /t REG_SZ /d null /f"};
    }
    throw Fault{"Qt's event loop cannot run: Windows refused its hidden window: "
                + (error ? systemMessage(error) : QString("no reason given"))};
}

} // namespace tools
