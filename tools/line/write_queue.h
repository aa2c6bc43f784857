// Bytes waiting to go out on a line whose writes run while other threads queue more
// (the Windows line's thread writes outside its lock). The port reads a posted write's
// bytes from where they were when it was posted, for as long as it runs; bytes queued
// meanwhile go into a buffer of their own, so that the posted ones are never moved or
// freed under it.
#pragma once

#include <QByteArray>

namespace tools {

class WriteQueue {
public:
    void append(const QByteArray &bytes) { queued_ += bytes; }

    // Every byte not written yet: the posted write's rest and what is queued behind it.
    qint64 size() const { return qint64(posted_.size()) + queued_.size(); }
    bool isEmpty() const { return size() == 0; }

    // The bytes of the next write, when none is running: what the last write left,
    // then all that is queued. They stay where they are until written() or clear().
    const QByteArray &post()
    {
        posted_ += queued_;
        queued_.clear();
        return posted_;
    }

    // The running write ended with `n` of its bytes out.
    void written(qint64 n) { posted_.remove(0, int(qBound<qint64>(0, n, posted_.size()))); }

    void clear()
    {
        posted_.clear();
        queued_.clear();
    }

private:
    QByteArray posted_;
    QByteArray queued_;
};

} // namespace tools
