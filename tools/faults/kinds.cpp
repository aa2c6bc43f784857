#include "tools/faults/kinds.h"

#include "tools/words/messages.h"

namespace faults {

namespace {

// The reply's pieces as one: the first piece's wait kept, the rest's gaps dropped.
QByteArray joined(tools::Outgoing &out, qint64 *delayMs = nullptr)
{
    const QByteArray all = out.bytes();
    const qint64 delay = out.pieces.empty() ? 0 : out.pieces.front().delayMs;
    if (delayMs)
        *delayMs = delay;
    out.pieces.assign(1, tools::Outgoing::Piece{all, delay});
    return all;
}

void drop(const Act &a)
{
    a.out.pieces.clear();
    a.did("drop", QString());
}

void late(const Act &a)
{
    const qint64 ms = a.low + a.draw(a.high - a.low + 1);
    a.out.pieces.front().delayMs += ms;
    a.did("late", QString("%1 ms").arg(ms));
}

// One byte, anywhere in the reply, changed into another.
void garble(const Act &a)
{
    QByteArray all = joined(a.out);
    const int at = int(a.draw(all.size()));
    const char was = all[at];
    all[at] = char(quint8(was) ^ quint8(1 + a.draw(255)));
    a.out.pieces.front().bytes = all;
    a.did("garble", QString("byte %1 \"%2\" as \"%3\"").arg(at + 1)
                        .arg(tools::escaped(QByteArray(1, was)), tools::escaped(all.mid(at, 1))));
}

// The first N bytes only; without N, a drawn count short of the whole and more than
// none, or the reply would be dropped under another name.
void cut(const Act &a)
{
    QByteArray all = joined(a.out);
    if (!a.hasValue && all.size() < 2)
        return;
    const qint64 keep = a.hasValue ? a.low : 1 + a.draw(all.size() - 1);
    if (keep >= all.size())
        return;
    a.out.pieces.front().bytes = all.left(int(keep));
    a.did("cut", QString("%1 of %2 bytes").arg(keep).arg(all.size()));
}

void noise(const Act &a)
{
    const char byte = char(a.hasValue ? a.low : a.draw(256));
    a.out.pieces.front().bytes.prepend(byte);
    a.did("noise", QString("\"%1\" first").arg(tools::escaped(QByteArray(1, byte))));
}

void nocrlf(const Act &a)
{
    QByteArray all = joined(a.out);
    if (!all.endsWith("\r\n"))
        return;
    all.chop(2);
    a.out.pieces.front().bytes = all;
    a.did("nocrlf", QString());
}

// Two pieces, halves of the reply, the gap between them; 20 ms without a value.
void split(const Act &a)
{
    qint64 delay = 0;
    const QByteArray all = joined(a.out, &delay);
    if (all.size() < 2)
        return;
    const qint64 gap = a.hasValue ? a.low : 20;
    const int half = all.size() / 2;
    a.out.pieces = {{all.left(half), delay}, {all.mid(half), gap}};
    a.did("split", QString("%1 + %2 bytes, %3 ms apart").arg(half).arg(all.size() - half).arg(gap));
}

// Given what is left of the spell.
void hang(const Act &a)
{
    a.out.pieces.clear();
    a.did("hang", QString("answers again in %1 ms").arg(a.low));
}

// A byte of 8 data bits takes 10 bits on the line, with its start and stop bits.
void pace(const Act &a)
{
    a.out.byteMicros = int((10 * 1000000 + a.low / 2) / a.low);
    a.did("pace", QString("%1 baud").arg(a.low));
}

} // namespace

const Kind kKinds[] = {
    {"drop", Value::None, false, false, "drop", drop},
    {"late", Value::TimeRange, true, false, "late=200ms or late=50..500ms", late},
    {"garble", Value::None, false, true, "garble", garble},
    {"cut", Value::Count, false, true, "cut or cut=4", cut},
    {"noise", Value::Byte, false, true, "noise or noise=0x55", noise},
    {"nocrlf", Value::None, false, false, "nocrlf", nocrlf},
    {"split", Value::Time, false, false, "split or split=20ms", split},
    {"hang", Value::Time, true, false, "hang=5s", hang, true},
    {"pace", Value::Baud, true, false, "pace=9600", pace},
};
const int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

} // namespace faults
