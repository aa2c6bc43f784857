#include "gatherer.h"

namespace host {

namespace {

void appendDrop(GatherStep &step, const QByteArray &bytes, DropReason why)
{
    if (!step.drops.empty() && step.drops.back().why == why)
        step.drops.back().bytes.append(bytes);
    else
        step.drops.push_back(Drop{bytes, why});
}

} // namespace

// What the byte at `i` makes of the bytes up to it; None while a request may still
// come of them. A CR last is not judged: its LF may be the next byte read.
DropReason Gatherer::breakAt(int i) const
{
    const char c = bytes_[i];
    if (c == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] != '\n')
        return DropReason::LoneCr;
    if (c == '\n' && (i == 0 || bytes_[i - 1] != '\r'))
        return DropReason::LoneLf;
    // A terminal sends the key as a byte and only its own screen looks edited.
    if (c == '\b' || c == '\x7f')
        return DropReason::Erase;
    return DropReason::None;
}

GatherStep Gatherer::add(const QByteArray &arrived, qint64 nowMs)
{
    // Earlier reads left nothing that ends a request, so the scan starts at the byte
    // before this read: a CR kept last, whose LF may be the first byte here. A CR kept
    // last that the quiet has already spoken of gets no second note.
    const int from = bytes_.size();
    const bool keptCrNoted = crLastNoted_;
    crLastNoted_ = false;
    bytes_.append(arrived);
    GatherStep step;
    bool crUnnoted = false, lf = false;
    int kept = 0;  // the first byte not given up
    for (int i = qMax(0, from - 1); i < bytes_.size(); ++i) {
        const DropReason why = breakAt(i);
        if (why == DropReason::None)
            continue;
        crUnnoted = crUnnoted || (why == DropReason::LoneCr && (i >= from || !keptCrNoted));
        lf = lf || why == DropReason::LoneLf;
        appendDrop(step, bytes_.mid(kept, i + 1 - kept), why);
        kept = i + 1;
    }
    bytes_.remove(0, kept);
    if (crUnnoted && noteDue(crNote_, nowMs))
        step.notes.push_back(EndingNote::LoneCr);
    if (lf && noteDue(lfNote_, nowMs))
        step.notes.push_back(EndingNote::LoneLf);
    return step;
}

GatherStep Gatherer::unframed(qint64 nowMs)
{
    GatherStep step;
    // The driver ends a frame only at a CR LF: more bytes would end at another one.
    if (bytes_.endsWith("\r\n")) {
        appendDrop(step, bytes_, DropReason::NoFrame);
    } else if (bytes_.size() > kMaxGathered) {
        if (endsInCr() && noteDue(crNote_, nowMs))
            step.notes.push_back(EndingNote::LoneCr);
        appendDrop(step, bytes_, DropReason::TooLong);
    } else {
        return step;
    }
    clear();
    return step;
}

GatherStep Gatherer::quiet(qint64 nowMs)
{
    GatherStep step;
    if (!endsInCr() || crLastNoted_)
        return step;
    crLastNoted_ = true;
    step.notes.push_back(noteDue(crNote_, nowMs) ? EndingNote::LoneCr : EndingNote::LoneCrAgain);
    return step;
}

bool Gatherer::noteDue(NoteClock &clock, qint64 nowMs) const
{
    if (clock.said && nowMs - clock.atMs < noteEveryMs_)
        return false;
    clock.said = true;
    clock.atMs = nowMs;
    return true;
}

} // namespace host
