// Standard input (a console or a pipe) cannot be waited on by Qt's event loop on
// Windows, so a thread of its own sits in ReadFile and queues what it reads into the
// loop. At the end the thread may still be blocked in its read: it is left to the
// process's exit, and what it reads after the ControlInput is gone is dropped.

#include "tools/console/control_input.h"

#include <QMutex>
#include <QMutexLocker>

#include <windows.h>

namespace tools {

struct ControlInput::Reader {
    // Shared with the thread, which frees it when it ends after the ControlInput.
    QMutex mutex;
    Slot *target = nullptr;
    QByteArray chunks;
    bool ended = false;
    bool orphaned = false;

    static DWORD WINAPI run(void *self)
    {
        Reader *r = static_cast<Reader *>(self);
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        char chunk[256];
        for (;;) {
            DWORD n = 0;
            const bool ok = ReadFile(input, chunk, sizeof chunk, &n, nullptr) && n > 0;
            QMutexLocker lock(&r->mutex);
            if (r->orphaned) {
                lock.unlock();
                delete r;
                return 0;
            }
            if (ok)
                r->chunks.append(chunk, int(n));
            else
                r->ended = true;
            r->target->post();
            if (!ok)
                return 0;
        }
    }
};

ControlInput::ControlInput(std::function<void(const QString &)> onLine)
    : onLine_(std::move(onLine)), slot_([this] { readable(); }), reader_(std::make_unique<Reader>())
{
    reader_->target = &slot_;
    const HANDLE thread = CreateThread(nullptr, 0, &Reader::run, reader_.get(), 0, nullptr);
    if (thread)
        CloseHandle(thread);
    else
        reader_->ended = true;
}

ControlInput::~ControlInput()
{
    QMutexLocker lock(&reader_->mutex);
    if (reader_->ended) {
        lock.unlock();
        return;  // the thread is done with it
    }
    reader_->orphaned = true;  // the thread frees it
    lock.unlock();
    reader_.release();
}

void ControlInput::readable()
{
    QByteArray chunks;
    {
        QMutexLocker lock(&reader_->mutex);
        chunks.swap(reader_->chunks);
    }
    if (!chunks.isEmpty())
        take(chunks);
}

} // namespace tools
