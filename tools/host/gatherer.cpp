#include "gatherer.h"

namespace host {

GatherStep Gatherer::add(const QByteArray &arrived, qint64 nowMs)
{
    // Earlier reads left no CR followed by another byte, so the scan starts at the
    // byte before this read: a CR kept last, whose LF may be the first byte here.
    // A CR kept last that the quiet has already noted gets no second note.
    const int from = bytes_.size();
    const bool keptCrNoted = crLastNoted_;
    crLastNoted_ = false;
    bytes_.append(arrived);
    int lastLoneCr = -1;
    bool unnoted = false;
    for (int i = qMax(0, from - 1); i + 1 < bytes_.size(); ++i) {
        if (bytes_[i] == '\r' && bytes_[i + 1] != '\n') {
            lastLoneCr = i;
            unnoted = unnoted || i >= from || !keptCrNoted;
        }
    }
    if (lastLoneCr < 0)
        return GatherStep();
    GatherStep step = drop(lastLoneCr + 1, DropReason::LoneCr);
    step.note = unnoted && noteDue(nowMs);
    return step;
}

GatherStep Gatherer::unframed(qint64 nowMs)
{
    // The driver ends a frame only at a CR LF: more bytes would end at another one.
    if (bytes_.endsWith("\r\n"))
        return drop(bytes_.size(), DropReason::NoFrame);
    if (bytes_.size() <= kMaxGathered)
        return GatherStep();
    const bool crLast = endsInCr();
    GatherStep step = drop(bytes_.size(), DropReason::TooLong);
    step.note = crLast && noteDue(nowMs);
    return step;
}

GatherStep Gatherer::quiet(qint64 nowMs)
{
    GatherStep step;
    step.note = endsInCr() && !crLastNoted_ && noteDue(nowMs);
    crLastNoted_ = crLastNoted_ || step.note;
    return step;
}

bool Gatherer::noteDue(qint64 nowMs)
{
    if (noted_ && nowMs - notedAtMs_ < noteEveryMs_)
        return false;
    noted_ = true;
    notedAtMs_ = nowMs;
    return true;
}

GatherStep Gatherer::drop(int count, DropReason why)
{
    GatherStep step;
    step.dropped = bytes_.left(count);
    step.why = why;
    bytes_.remove(0, count);
    return step;
}

} // namespace host
