/*
 * Plays a parsed scenario against a time its caller advances. The caller asks nextStop how far it
 * may step, calls beforeStep with the end of each step so that ramped parameters are set for it,
 * then calls at for that same time. In at, finished ramps are dropped before due steps run, so
 * beforeStep must already have given them their last value. Effects go through the host's
 * functions, while outcomes gather in the failures and the count of expects.
 */
#include "tools/scenario/player.h"

#include "tools/unit/stepper.h"

#include <algorithm>
#include <cmath>

namespace scenario {

namespace {

QString seconds(double t)
{
    return QString::fromStdString(unit::timeText(t));
}

} // namespace

double Player::nextStop() const
{
    double t = INFINITY;
    if (!ended_ && next_ < scenario_.steps.size())
        t = scenario_.steps[next_].at;
    // The end of a ramp is a stop too, so that a step finishes exactly there and the end value is
    // set on time.
    for (const Step &r : ramps_)
        t = std::min(t, r.at + r.over);
    return t;
}

void Player::beforeStep(double end)
{
    for (const Step &r : ramps_) {
        // Capped at 1 so a step past the ramp's end sets the end value: 20 to 35 over 60 s, 30 s
        // in, gives 0.5 and 27.5.
        const double share = std::min(1.0, (end - r.at) / r.over);
        host_.setParameter(r.parameter, r.from + (r.to - r.from) * share);
    }
}

void Player::at(double at)
{
    // A ramp that is done has set its last value in the step that ended here.
    ramps_.erase(std::remove_if(ramps_.begin(), ramps_.end(),
                                [at](const Step &r) { return r.at + r.over <= at + 1e-9; }),
                 ramps_.end());
    // The 1e-9 absorbs rounding in summed times, which could otherwise leave a due step waiting.
    while (!ended_ && next_ < scenario_.steps.size() && scenario_.steps[next_].at <= at + 1e-9)
        run(scenario_.steps[next_++]);
}

void Player::run(const Step &s)
{
    switch (s.kind) {
    case Step::Control: {
        const QString why = host_.control(s.text);
        host_.say(s.at, why.isEmpty() ? s.text : QString("%1: refused: %2").arg(s.text, why));
        break;
    }
    case Step::Ramp: {
        // One ramp per parameter: a later one replaces the earlier, or both would set it in each
        // step.
        ramps_.erase(std::remove_if(ramps_.begin(), ramps_.end(),
                                    [&s](const Step &r) { return r.parameter == s.parameter; }),
                     ramps_.end());
        // Both ends tried before the first step: what goes with the rest at each end
        // goes at every value between (each limit is a bound on one parameter). A
        // refused ramp leaves the parameter as it was.
        const double was = host_.parameter(s.parameter);
        QString why = host_.setParameter(s.parameter, s.to);
        // The start value is tried last, so an accepted ramp leaves the parameter standing at its
        // start.
        if (why.isEmpty())
            why = host_.setParameter(s.parameter, s.from);
        if (!why.isEmpty()) {
            host_.setParameter(s.parameter, was);
            host_.say(s.at, QString("%1: refused: %2").arg(s.text, why));
            break;
        }
        ramps_.push_back(s);
        host_.say(s.at, s.text);
        break;
    }
    case Step::Expect:
        expect(s);
        break;
    case Step::End:
        ended_ = true;
        host_.say(s.at, failures_.isEmpty() ? QString("end: every expect held")
                                            : QString("end: %1 of %2 expects failed").arg(failures_.size()).arg(expects_));
        break;
    }
}

void Player::expect(const Step &s)
{
    ++expects_;
    const int read = host_.read(s.area, s.index);
    const bool held = read >= s.low && read <= s.high;
    const QString wanted = registerValueText(s.area, s.index, s.low)
        + (s.low == s.high ? QString() : ".." + registerValueText(s.area, s.index, s.high));
    const QString what = QString("%1 read %2, expected %3")
                             .arg(s.text.section(' ', 1, 1), registerValueText(s.area, s.index, read), wanted);
    host_.say(s.at, QString("expect %1 %2").arg(held ? "held:" : "failed:", what));
    if (!held)
        failures_ << QString("%1:%2: at %3 s %4").arg(scenario_.file).arg(s.line).arg(seconds(s.at), what);
}

} // namespace scenario
