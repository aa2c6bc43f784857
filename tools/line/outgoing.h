// A reply on its way to the line: the pieces it goes in, each after a wait, and the
// pace its bytes leave at. Whatever stands between a reply and the line (the host's
// faults) changes one of these and says what it did.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace tools {

struct Outgoing {
    struct Piece {
        QByteArray bytes;
        qint64 delayMs = 0;  // after the piece before it, or after the reply was queued
    };
    // What changed the reply: a fault's name and what it did.
    struct Act {
        QString fault;
        QString what;
    };

    std::vector<Piece> pieces;
    int byteMicros = 0;  // each byte this long after the one before it; 0: as fast as the line takes them
    std::vector<Act> acts;

    explicit Outgoing(const QByteArray &reply = QByteArray()) { pieces.push_back({reply, 0}); }

    // Every byte that will go, in order.
    QByteArray bytes() const
    {
        QByteArray all;
        for (const Piece &p : pieces)
            all += p.bytes;
        return all;
    }
    // Nothing left to send.
    bool empty() const
    {
        for (const Piece &p : pieces) {
            if (!p.bytes.isEmpty())
                return false;
        }
        return true;
    }
    // Nothing waits: the whole reply goes as soon as it is queued.
    bool immediate() const
    {
        for (const Piece &p : pieces) {
            if (p.delayMs > 0)
                return false;
        }
        return byteMicros == 0;
    }
};

} // namespace tools
