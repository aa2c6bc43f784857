// The tools' threads (the COM port's reader, the console's control handler, the stdin
// reader) hand work to the event loop through Slot::post(). The call must come from the
// loop's thread, and Qt must start no thread of its own beside the caller: Qt 4's
// watcher for a foreign thread does its clean-up as that thread ends, which for the
// port's reader is just before the program exits.

#include "tools/console/slot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <windows.h>

#include <tlhelp32.h>

#include <chrono>
#include <thread>

namespace {

int threadsOfThisProcess()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int n = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        n += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return n;
}

// A thread of the tools' kind: it posts, then lives on until it is let go.
struct Poster {
    tools::Slot *slot;
    HANDLE release;

    static DWORD WINAPI run(void *self)
    {
        Poster *p = static_cast<Poster *>(self);
        p->slot->post();
        WaitForSingleObject(p->release, INFINITE);
        return 0;
    }
};

TEST(SlotFromAnotherThread, CalledInTheLoopAndNoThreadOfQtBeside)
{
    int argc = 1;
    char name[] = "tool_slot_win32_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QCoreApplication::processEvents();  // the loop's own set-up done before counting

    const DWORD loopThread = GetCurrentThreadId();
    DWORD calledOn = 0;
    int whileItLives = -1;
    tools::Slot slot([&] {
        calledOn = GetCurrentThreadId();
        whileItLives = threadsOfThisProcess();
        QCoreApplication::quit();
    });
    const int before = threadsOfThisProcess();
    ASSERT_GT(before, 0);

    Poster poster = {&slot, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ASSERT_NE(poster.release, nullptr);
    const HANDLE thread = CreateThread(nullptr, 0, &Poster::run, &poster, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    QTimer::singleShot(30000, &app, SLOT(quit()));  // a call that never comes fails below
    app.exec();
    SetEvent(poster.release);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(poster.release);

    EXPECT_EQ(calledOn, loopThread);
    // The poster and nothing else: a thread Qt starts to watch for a foreign thread's end
    // would be a second one, at work as that thread ends.
    EXPECT_EQ(whileItLives, before + 1);
    int after = threadsOfThisProcess();
    for (int i = 0; i < 100 && after != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = threadsOfThisProcess();
    }
    EXPECT_EQ(after, before);
}

} // namespace
