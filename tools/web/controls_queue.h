// The page's control requests on their way from a server thread to the main thread,
// which alone runs them (the registers are its own), and their answers on the way
// back. The server thread waits for its answer a bounded time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace web {

struct Answer {
    bool ok = false;
    std::string text;
};

class ControlsQueue {
public:
    // Called on the server thread after a request is queued: wakes the main thread.
    std::function<void()> wake;

    // Server thread: queues `operation` and waits for the main thread's answer; after
    // `waitMs`, or once closed, an answer that says so.
    Answer run(const std::string &operation, int waitMs);

    // Main thread: runs every queued request through `runOne` and hands back its answer.
    void drain(const std::function<Answer(const std::string &)> &runOne);

    // No more requests are run: waiters are answered at once.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<std::pair<std::uint64_t, std::string>> waiting_;
    std::map<std::uint64_t, Answer> answers_;
    std::uint64_t next_ = 0;
    bool closed_ = false;
};

} // namespace web
