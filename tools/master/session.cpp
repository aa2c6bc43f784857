/*
 * Sends requests over a line one at a time and keeps the score. Session hands a request to
 * Exchange and gets a status and a time back through a callback, from which finished() picks the
 * next step: another request, a pause before the next cycle, or the end of the event loop. An
 * exchange ends when CR LF arrives or when its timer fires, and both ways lead through finish().
 */
#include "session.h"

#include "tools/words/messages.h"
#include "tools/console/stop_signals.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace master {

Exchange::Exchange(tools::Line &line, int timeoutMs, bool verbose, bool printAnswers, CsvLog *csv)
    : line_(line), timeoutMs_(timeoutMs), verbose_(verbose), printAnswers_(printAnswers), csv_(csv),
      timer_([this] { finish(); })
{
    // Bytes can arrive in pieces, so they are gathered until the terminator is there. With no
    // exchange under way they do not finish anything, and the next send() clears them.
    line_.onReadable = [this] {
        received_ += line_.read();
        if (busy_ && received_.contains("\r\n"))
            finish();
    };
}

void Exchange::send(const Request &r, std::function<void(int, double)> done)
{
    current_ = r;
    done_ = std::move(done);
    received_.clear();
    busy_ = true;
    if (verbose_)
        tools::printLine("sent \"" + tools::escaped(r.frame) + '"');
    sentAt_ = std::chrono::steady_clock::now();
    line_.write(r.frame);
    timer_.start(timeoutMs_);
}

void Exchange::abandon()
{
    timer_.stop();
    busy_ = false;
    done_ = nullptr;
}

void Exchange::finish()
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sentAt_).count();
    timer_.stop();
    busy_ = false;
    const int end = received_.indexOf("\r\n");
    int status;
    QString text;
    if (end < 0) {
        text = received_.isEmpty() ? QString("%1 no reply within %2 ms").arg(current_.label).arg(timeoutMs_)
                                   : QString("%1 incomplete reply \"%2\" within %3 ms")
                                         .arg(current_.label, tools::quoted(tools::escaped(received_), 200))
                                         .arg(timeoutMs_);
        status = kNoReply;
    } else {
        // Keeps the CR LF that decode() expects: with the terminator at index 5, this is left(7).
        // Bytes after it are dropped by the clear below.
        const QByteArray reply = received_.left(end + 2);
        if (verbose_)
            tools::printLine("received \"" + tools::escaped(reply) + '"');
        QString value;
        const QString answer = decode(current_, reply, &value);
        status = answer.isEmpty() ? kUnexpected : kAnswered;
        if (csv_ && status == kAnswered)
            csv_->row(current_.label, value);
        text = !answer.isEmpty() ? answer : current_.label + " unexpected reply \"" + tools::escaped(reply) + '"';
    }
    if (printAnswers_ || status != kAnswered)
        tools::printLine(text);
    received_.clear();
    // The callback may send the next request at once.
    auto done = std::move(done_);
    // Emptied before the call, because the callback may store a new one through send(), which
    // clearing afterwards would erase.
    done_ = nullptr;
    if (done)
        done(status, ms);
}

Session::Session(const Plan &plan, tools::Line &line, CsvLog *csv)
    : plan_(plan), line_(line), exchange_(line, plan.timeoutMs, plan.verbose, !plan.load, csv),
      pause_([this] { sendNext(); })
{
}

int Session::run()
{
    line_.onLost = [this](const QString &reason) {
        // Without this the running timeout would still report a missing reply and let Session send
        // on a lost line.
        exchange_.abandon();
        tools::printError(kProgram, QString("lost %1: %2").arg(tools::quotedPath(line_.name()), reason));
        worst_ = kLineLost;
        QCoreApplication::quit();
    };
    const auto started = std::chrono::steady_clock::now();
    int stoppedBy = -1;
    tools::StopSignals stop([&stoppedBy](int signo) {
        stoppedBy = signo;
        QCoreApplication::quit();
    });
    // The first send waits for the event loop to run, as a quit() before exec() would have no
    // effect.
    pause_.start(0);
    QCoreApplication::exec();
    if (stoppedBy >= 0)
        tools::endInterruptedLine(stoppedBy);
    if (plan_.load && worst_ != kLineLost) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        tools::printLine(loadSummary(seconds));
    }
    return worst_;
}

void Session::sendNext()
{
    ++sent_;
    exchange_.send(plan_.requests[next_], [this](int status, double ms) { finished(status, ms); });
}

void Session::finished(int status, double ms)
{
    ++finished_;
    // The statuses rise with severity, so the maximum is the worst: 1 followed by 3 gives 3, and a
    // later 0 leaves it.
    worst_ = std::max(worst_, status);
    if (status == kAnswered) {
        ++answered_;
        roundTrips_.push_back(ms);
    }
    unexpected_ += status == kUnexpected ? 1 : 0;
    if (++next_ < plan_.requests.size())
        return sendNext();
    next_ = 0;
    if (plan_.load && sent_ < plan_.repeat)
        return sendNext();
    // With cycles at 2 the first pass leaves cycle_ at 1 and pauses, the second reaches 2 and
    // quits without a pause. With cycles at 0 the count is not touched and polling goes on.
    if (!plan_.poll || (plan_.cycles > 0 && ++cycle_ >= plan_.cycles))
        return QCoreApplication::quit();
    pause_.start(int(plan_.pollSeconds * 1000));
}

QString Session::loadSummary(double seconds) const
{
    const QString label = plan_.requests[0].label;
    QString text = QString("%1 x %2: %3 answered").arg(label).arg(finished_).arg(answered_);
    if (finished_ - answered_ - unexpected_ > 0)
        text += QString(", %1 no reply").arg(finished_ - answered_ - unexpected_);
    if (unexpected_ > 0)
        text += QString(", %1 unexpected").arg(unexpected_);
    if (roundTrips_.empty())
        return text;
    std::vector<double> sorted = roundTrips_;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = [&](double p) {
        // With 10 samples the median is ceil(5.0) = 5, so sorted[4], and p99 is ceil(9.9) = 10,
        // the largest. The early return above keeps the list from being empty here.
        const std::size_t k = std::size_t(std::ceil(p * double(sorted.size())));
        return sorted[std::max<std::size_t>(k, 1) - 1];
    };
    return text + QString("; %1 replies/s; round trip median %2 ms, p99 %3 ms")
                      .arg(QString::number(double(answered_) / seconds, 'f', 1))
                      .arg(QString::number(rank(0.5), 'f', 3))
                      .arg(QString::number(rank(0.99), 'f', 3));
}

} // namespace master
