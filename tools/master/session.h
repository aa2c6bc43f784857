// A quorvane-master run on an open line: one request at a time (Exchange: send,
// gather until CR LF or the timeout, print the answer), in the order and number the
// plan asks for, ended by the last reply, a stop signal or the line's loss.
#pragma once

#include "csv_log.h"
#include "plan.h"

#include "tools/console/slot.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <vector>

namespace master {

// Exit statuses; the worst one of a run wins.
const int kAnswered = 0;
const int kNoReply = 1;
const int kUnexpected = 3;
const int kLineLost = 4;

class Exchange {
public:
    Exchange(tools::Line &line, int timeoutMs, bool verbose, bool printAnswers, CsvLog *csv);

    // `done` gets the exit status this exchange asks for (kAnswered, kNoReply or
    // kUnexpected) and the round trip in milliseconds.
    void send(const Request &r, std::function<void(int, double)> done);

    // The line is gone: no exchange is finished any more.
    void abandon();

private:
    void finish();

    tools::Line &line_;
    const int timeoutMs_;
    const bool verbose_;
    const bool printAnswers_;
    CsvLog *const csv_;
    tools::Timer timer_;
    QByteArray received_;
    Request current_;
    bool busy_ = false;
    std::chrono::steady_clock::time_point sentAt_;
    std::function<void(int, double)> done_;
};

class Session {
public:
    // `csv`, when given, gets a row per answer.
    Session(const Plan &plan, tools::Line &line, CsvLog *csv = nullptr);

    // Runs the event loop until the plan is done, stopped or the line is lost; the
    // exit status.
    int run();

private:
    void sendNext();
    void finished(int status, double ms);
    // --repeat: how many replies a second, and the round trip's median and 99th
    // percentile (nearest rank).
    QString loadSummary(double seconds) const;

    const Plan &plan_;
    tools::Line &line_;
    Exchange exchange_;
    tools::Timer pause_;
    int worst_ = kAnswered;
    std::size_t next_ = 0;
    int cycle_ = 0;
    int sent_ = 0, finished_ = 0, answered_ = 0, unexpected_ = 0;
    std::vector<double> roundTrips_;
};

} // namespace master
