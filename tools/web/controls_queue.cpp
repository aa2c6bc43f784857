/*
 * Requests and answers are matched by number: run() queues an operation under a fresh one, drain()
 * files the result under the same one, and run() collects it. One mutex guards the queue, the
 * answers and the closed flag; it is not held while wake or runOne is called, so neither can block
 * the other side.
 */
#include "controls_queue.h"

#include <chrono>

namespace web {

Answer ControlsQueue::run(const std::string &operation, int waitMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_)
        return {false, "the host is stopping"};
    const std::uint64_t id = ++next_;
    waiting_.emplace_back(id, operation);
    lock.unlock();
    if (wake)
        wake();
    lock.lock();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    answered_.wait_until(lock, deadline, [&] { return closed_ || answers_.count(id) > 0; });
    // Not taken yet: it is then never run, so that the page's word stays true. Taken:
    // the main thread is running it, and its answer comes.
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->first == id) {
            waiting_.erase(it);
            return {false, "the host did not take it in time; nothing was done"};
        }
    }
    // No time limit here, so the whole wait can exceed waitMs. If the answer is already in, this
    // returns at once.
    answered_.wait(lock, [&] { return closed_ || answers_.count(id) > 0; });
    auto found = answers_.find(id);
    if (found == answers_.end())
        return {false, "the host is stopping"};
    Answer answer = found->second;
    answers_.erase(found);
    return answer;
}

void ControlsQueue::drain(const std::function<Answer(const std::string &)> &runOne)
{
    for (;;) {
        std::pair<std::uint64_t, std::string> next;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (waiting_.empty() || closed_)
                return;
            next = waiting_.front();
            waiting_.pop_front();
        }
        const Answer answer = runOne(next.second);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answers_[next.first] = answer;
        }
        // Several server threads may share this condition, so all are woken and each looks for its
        // own number.
        answered_.notify_all();
    }
}

void ControlsQueue::close()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // A waiter whose request is cleared here finds no entry of its own and leaves run()
        // through closed_.
        waiting_.clear();
    }
    answered_.notify_all();
}

} // namespace web
