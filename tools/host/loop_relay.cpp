#include "tools/host/loop_relay.h"

#include <QMutexLocker>

namespace host {

void LoopRelay::post(const std::function<void()> &call)
{
    bool first;
    {
        QMutexLocker lock(&mutex_);
        first = queued_.empty();
        queued_.push_back(call);
    }
    // A posted event is already on its way for the calls queued before.
    if (first)
        slot_.post();
}

void LoopRelay::runQueued()
{
    std::vector<std::function<void()>> calls;
    {
        QMutexLocker lock(&mutex_);
        calls.swap(queued_);
    }
    if (calls.empty())
        return;
    QMutexLocker lock(&lock_);
    for (const std::function<void()> &call : calls)
        call();
}

} // namespace host
