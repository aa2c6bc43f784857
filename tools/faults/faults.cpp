/*
 * Turns texts of the form name=value@when into specs and applies them to outgoing replies. parse()
 * splits the text, and readValue() and readWhen() check its parts, throwing Fault at the first bad
 * one; add() keeps the result. apply() then runs once per reply: it counts the reply, asks holds()
 * about each fault in the order added, and calls the kind's act. The faults share the reply count
 * and the random generator, so their order and the seed both affect the outcome.
 */
#include "tools/faults/faults.h"

#include "tools/faults/kinds.h"
#include "tools/words/messages.h"

#include <QRegExp>

using tools::Fault;

namespace faults {

namespace {

// The longest wait a fault may ask for, and the line speeds a pace may take.
const qint64 kMaxMs = 24LL * 3600 * 1000;
const qint64 kMinBaud = 50, kMaxBaud = 4000000;

// Both arguments go in one arg() call, so a "%2" typed by the user in `part` is not taken for a
// placeholder.
Fault refused(const QString &part, const QString &why)
{
    return Fault{QString("'%1' %2").arg(tools::quoted(part), why)};
}

// "200ms", "1.5s": whole milliseconds.
qint64 time(const QString &text, const QString &unitFrom)
{
    QRegExp form("^([0-9]+(?:\\.[0-9]+)?)(ms|s)?$");
    if (!form.exactMatch(text))
        throw refused(text, "is not a time (e.g. 20ms, 1.5s)");
    const QString unit = form.cap(2).isEmpty() ? unitFrom : form.cap(2);
    if (unit.isEmpty())
        throw refused(text, "needs its unit, ms or s");
    const double ms = form.cap(1).toDouble() * (unit == "s" ? 1000 : 1);
    // The range is tested first, so the cast to qint64 cannot overflow. "1.5s" gives 1500; "0.5ms"
    // is refused because the cast would cut it to 0.
    if (ms > kMaxMs || ms != double(qint64(ms)))
        throw refused(text, "is not whole milliseconds up to a day");
    return qint64(ms);
}

qint64 whole(const QString &text, qint64 low, qint64 high, const QString &what)
{
    bool ok = false;
    // Only the 0x prefix changes the base: "0x10" is 16, while "010" is read as decimal 10.
    const qint64 n = text.startsWith("0x") ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok);
    if (!ok || n < low || n > high)
        throw refused(text, what);
    return n;
}

void readValue(const Kind &kind, const QString &text, Spec &spec)
{
    switch (kind.value) {
    case Value::None:
        throw Fault{QString("%1 takes no value ('=%2')").arg(kind.name, tools::quoted(text))};
    case Value::Time:
        spec.low = spec.high = time(text, QString());
        return;
    case Value::TimeRange: {
        const int dots = text.indexOf("..");
        if (dots < 0) {
            spec.low = spec.high = time(text, QString());
            return;
        }
        const QString to = text.mid(dots + 2);
        // The upper end is read first and must carry its own unit, which the lower end borrows if
        // it has none: "20..50ms" is 20 to 50, "20ms..1s" is 20 to 1000.
        spec.high = time(to, QString());
        QRegExp unit("(ms|s)$");
        spec.low = time(text.left(dots), unit.indexIn(to) >= 0 ? unit.cap(1) : QString());
        if (spec.low > spec.high)
            throw refused(text, "runs from the longer time to the shorter");
        return;
    }
    case Value::Count:
        spec.low = spec.high = whole(text, 0, 65535, "is not a count of bytes, 0..65535");
        return;
    case Value::Byte:
        spec.low = spec.high = whole(text, 0, 255, "is not a byte, 0..255 or 0x00..0xff");
        return;
    case Value::Baud:
        spec.low = spec.high = whole(text, kMinBaud, kMaxBaud, QString("is not a baud rate, %1..%2").arg(kMinBaud).arg(kMaxBaud));
        return;
    }
}

When readWhen(const QString &text)
{
    When when;
    QRegExp share("^([0-9]+(?:\\.[0-9]+)?)%$"), counted("^(every|after)([0-9]+)$");
    if (share.exactMatch(text)) {
        when.kind = When::Share;
        when.share = share.cap(1).toDouble();
        if (!(when.share > 0) || when.share > 100)
            throw refused("@" + text, "is not a share above 0% and at most 100%");
    } else if (counted.exactMatch(text)) {
        when.kind = counted.cap(1) == "every" ? When::Every : When::After;
        // "every" starts at 1 because holds() divides by the count; "after0" is allowed and picks
        // every reply, the first included.
        when.count = whole(counted.cap(2), when.kind == When::Every ? 1 : 0, 1000000000, when.kind == When::Every ? "is not a count, 1..1000000000" : "is not a count, 0..1000000000");
    } else if (text.startsWith("at")) {
        when.kind = When::At;
        when.atMs = time(text.mid(2), QString());
    } else {
        throw refused("@" + text, "is no WHEN: use @N% (a share), @everyN, @afterN or @atTIME (e.g. @at30s)");
    }
    return when;
}

} // namespace

struct Faults::Active {
    Spec spec;
    bool held = false;       // the WHEN held at the last reply (a spell starts as it comes to hold)
    qint64 spellEnd = -1;    // a spell's end, in ms since the host started
};

Spec parse(const QString &text)
{
    Spec spec;
    spec.text = text;
    // The WHEN is cut off at the first '@' before '=' is looked for, so only the part ahead of it
    // can hold a value.
    const int at = text.indexOf('@');
    const QString head = at < 0 ? text : text.left(at);
    const int eq = head.indexOf('=');
    const QString name = eq < 0 ? head : head.left(eq);
    spec.kind = -1;
    for (int i = 0; i < kKindCount; ++i) {
        if (name == kKinds[i].name)
            spec.kind = i;
    }
    if (spec.kind < 0)
        throw Fault{QString("no such fault '%1' (%2)").arg(tools::quoted(name), kindNames())};
    const Kind &kind = kKinds[spec.kind];
    // An '=' with nothing after it still counts as a value and goes to readValue(), which refuses
    // the empty text.
    spec.hasValue = eq >= 0;
    if (spec.hasValue)
        readValue(kind, head.mid(eq + 1), spec);
    else if (kind.valueRequired)
        throw Fault{QString("%1 needs a value: %2").arg(kind.name, kind.example)};
    if (at >= 0)
        spec.when = readWhen(text.mid(at + 1));
    return spec;
}

QString kindNames()
{
    QStringList names;
    for (int i = 0; i < kKindCount; ++i)
        names << kKinds[i].name;
    return names.join(", ");
}

Faults::Faults(std::uint32_t seed) : seed_(seed), random_(seed) {}

Faults::~Faults() = default;

void Faults::add(const QString &text)
{
    std::unique_ptr<Active> fault(new Active);
    // parse() throws before anything is stored, so a refused text leaves the list as it was.
    fault->spec = parse(text);
    active_.push_back(std::move(fault));
}

void Faults::clear()
{
    // The reply count and the random generator run on, so an @afterN added later also counts the
    // replies sent before the clear.
    active_.clear();
}

bool Faults::random() const
{
    for (const auto &f : active_) {
        const Spec &s = f->spec;
        // Chance comes in three ways: a share, a range with two different ends, or a kind that
        // draws for itself when given no value.
        if (s.when.kind == When::Share || s.low != s.high || (kKinds[s.kind].random && !s.hasValue))
            return true;
    }
    return false;
}

QStringList Faults::active() const
{
    QStringList texts;
    for (const auto &f : active_)
        texts << f->spec.text;
    return texts;
}

// Whether the fault's WHEN picks this reply (the share drawn once per reply and fault).
bool Faults::holds(Active &fault, qint64 nowMs)
{
    const When &w = fault.spec.when;
    switch (w.kind) {
    case When::Always:
        return true;
    case When::Share:
        // Scales a 32-bit draw to 0 up to, but not including, 100, so a share of 100 always holds;
        // 25 holds for draws below 1073741824.
        return double(random_()) / 4294967296.0 * 100 < w.share;
    case When::Every:
        // apply() has already counted this reply, so the first is number 1: @every3 picks 3, 6, 9,
        // and @after3 picks from the fourth on.
        return replies_ % w.count == 0;
    case When::After:
        return replies_ > w.count;
    case When::At:
        return nowMs >= w.atMs;
    }
    return false;
}

void Faults::apply(tools::Outgoing &out, qint64 nowMs)
{
    ++replies_;
    for (const auto &f : active_) {
        const Kind &kind = kKinds[f->spec.kind];
        // Asked before the empty check below, so a share uses up its draw even when there is
        // nothing left to act on.
        const bool picked = holds(*f, nowMs);
        // With @at30s and a length of 5s, a first reply at 31000 sets the end to 35000 and leaves
        // 4000. If the first reply comes at 36000 the spell is already over, and `held` keeps it
        // from starting again.
        if (kind.spell) {
            // A spell starts as the WHEN comes to hold (at the time itself, for @at).
            if (picked && !f->held && nowMs >= f->spellEnd)
                f->spellEnd = (f->spec.when.kind == When::At ? f->spec.when.atMs : nowMs) + f->spec.low;
            f->held = picked;
        }
        // An earlier fault may have emptied the reply; later ones are then skipped, but their
        // spells have been brought up to date above.
        if (out.empty() || !(kind.spell ? nowMs < f->spellEnd : picked))
            continue;
        // A spell's act is told what is left of it.
        const qint64 left = f->spellEnd - nowMs;
        kind.act(kind.spell ? Act{out, random_, true, left, left}
                            : Act{out, random_, f->spec.hasValue, f->spec.low, f->spec.high});
    }
}

} // namespace faults
