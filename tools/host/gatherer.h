// How quorvane-host gathers the bytes it reads into the run it hands to DataCom, and
// what it gives up at once because no later byte could make a frame of it. Pure: the
// caller reads the line, calls the driver, keeps the clock and the quiet timer, and
// prints what each step says.
#pragma once

#include <QByteArray>

namespace host {

// A CR last in the bytes for this long, with nothing more read, is a terminal's Enter
// rather than the first half of a CR LF split between reads: a line carries the LF
// within a few milliseconds, a person takes longer (and stays gathered for Ctrl-J).
const int kLoneCrQuietMs = 300;
// A run longer than this without a frame end is noise: the longest request is 12 bytes.
const int kMaxGathered = 64;
// The note on how requests end comes again for a later offender, but no more often.
const int kCrNoteEverySeconds = 60;

// Why bytes were given up.
enum class DropReason {
    None,
    LoneCr,   // the bytes up to a CR followed by a byte other than LF
    NoFrame,  // bytes that end in CR LF and that the driver did not take as a frame
    TooLong,  // more than kMaxGathered bytes without a frame end
};

// What the host says after a step, in this order: the note, then the dropped bytes.
struct GatherStep {
    bool note = false;
    QByteArray dropped;
    DropReason why = DropReason::None;
};

class Gatherer {
public:
    // `noteEveryMs`: the least time between two notes; 0 says it for every offender.
    explicit Gatherer(qint64 noteEveryMs) : noteEveryMs_(noteEveryMs) {}

    // Appends a read. A CR followed by anything but LF ends no request: the bytes up
    // to the last such CR go, and what follows it stays.
    GatherStep add(const QByteArray &arrived, qint64 nowMs);

    // The run to hand to the driver.
    const QByteArray &bytes() const { return bytes_; }

    // The driver did not take bytes() as a frame: what can never become one goes.
    GatherStep unframed(qint64 nowMs);

    // True while the bytes end in a CR whose LF may still come: the caller calls
    // quiet() once kLoneCrQuietMs pass without a read.
    bool endsInCr() const { return bytes_.endsWith('\r'); }

    // The quiet interval passed with a CR last: the note, if one is due and that CR has
    // not had it. The bytes stay.
    GatherStep quiet(qint64 nowMs);

    // A frame taken, or the line lost: nothing is gathered.
    void clear()
    {
        bytes_.clear();
        crLastNoted_ = false;
    }

private:
    bool noteDue(qint64 nowMs);
    GatherStep drop(int count, DropReason why);

    QByteArray bytes_;
    const qint64 noteEveryMs_;
    bool noted_ = false;
    bool crLastNoted_ = false;  // the CR last in bytes_ has had its note
    qint64 notedAtMs_ = 0;
};

} // namespace host
