#include "tools/host/reply_stage.h"

namespace host {

ReplyStage::ReplyStage(tools::Line &line, Observer &observers, const Clock &clock, std::function<Stamp()> now)
    : line_(line), observers_(observers), clock_(clock), now_(std::move(now)), timer_([this] { fire(); })
{
    timer_.setPrecise();
}

tools::Outgoing ReplyStage::shape(const QByteArray &reply) const
{
    tools::Outgoing outgoing(reply);
    for (const Filter &f : filters_)
        f(outgoing);
    return outgoing;
}

QByteArray ReplyStage::send(const tools::Outgoing &outgoing)
{
    if (outgoing.immediate()) {
        const QByteArray now = outgoing.bytes();
        if (!now.isEmpty())
            line_.write(now);
        return now;
    }
    // Each piece's bytes at their times: the times count from now, so a slow timer
    // makes no later piece later still.
    qint64 at = clock_.us();
    for (const tools::Outgoing::Piece &piece : outgoing.pieces) {
        at += piece.delayMs * 1000;
        for (int i = 0; i < piece.bytes.size();) {
            const int n = outgoing.byteMicros > 0 ? 1 : piece.bytes.size();
            if (!due_.empty() && due_.back().us == at)
                due_.back().bytes += piece.bytes.mid(i, n);
            else
                due_.push_back({at, piece.bytes.mid(i, n)});
            i += n;
            if (i < piece.bytes.size())
                at += outgoing.byteMicros;
        }
    }
    return writeDue();
}

void ReplyStage::cancel()
{
    due_.clear();
    timer_.stop();
}

// Writes every piece whose time has come, and sets the timer for the next: a timer
// wakes up to a millisecond late, so it is set a millisecond short and the rest is
// waited for in the loop, timer after 0 ms timer; a piece then goes within a tenth of a
// millisecond of its time, for a millisecond's busy loop before each.
QByteArray ReplyStage::writeDue()
{
    QByteArray written;
    const qint64 now = clock_.us();
    while (!due_.empty() && due_.front().us <= now) {
        written += due_.front().bytes;
        due_.pop_front();
    }
    if (!written.isEmpty())
        line_.write(written);
    if (!due_.empty())
        timer_.start(int(qMax<qint64>(0, (due_.front().us - now) / 1000 - 1)));
    return written;
}

void ReplyStage::fire()
{
    const QByteArray written = writeDue();
    if (!written.isEmpty())
        observers_.replyWritten({now_(), written});
    if (due_.empty() && onDone)
        onDone();
}

} // namespace host
