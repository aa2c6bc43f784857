// How quorvane-host gathers the bytes it reads into the run it hands to DataCom, and
// what it gives up at once because no later byte could make a frame of it. Pure: the
// caller reads the line, calls the driver, keeps the clock and the quiet timer, and
// prints what each step says.
#pragma once

#include <QByteArray>

#include <vector>

namespace host {

// A CR last in the bytes for this long, with nothing more read, is a terminal's Enter
// rather than the first half of a CR LF split between reads: a line carries the LF
// within a few milliseconds, a person takes longer (and stays gathered for Ctrl-J).
const int kLoneCrQuietMs = 300;
// A run longer than this without a frame end is noise: the longest request is 12 bytes.
const int kMaxGathered = 64;
// Each note on how requests end comes again for a later offender, but no more often.
const int kCrNoteEverySeconds = 60;

// Why bytes were given up.
enum class DropReason {
    None,
    LoneCr,   // the bytes up to a CR followed by a byte other than LF
    LoneLf,   // the bytes up to an LF with no CR before it
    Erase,    // the bytes up to a Backspace (0x08) or DEL (0x7f): an edited request
    NoFrame,  // bytes that end in CR LF and that the driver did not take as a frame
    TooLong,  // more than kMaxGathered bytes without a frame end
};

// The notes on how requests end: the full one at most every `noteEveryMs` per kind,
// and the short one for a CR the quiet finds last while the full one is not due.
enum class EndingNote { LoneCr, LoneCrAgain, LoneLf };

struct Drop {
    QByteArray bytes;
    DropReason why;
};

// What the host says after a step, in this order: the notes, then the dropped bytes
// (in the order they came; neighbours dropped for the same reason make one drop).
struct GatherStep {
    std::vector<EndingNote> notes;
    std::vector<Drop> drops;
};

class Gatherer {
public:
    // `noteEveryMs`: the least time between two notes of a kind; 0 says them for every
    // offender.
    explicit Gatherer(qint64 noteEveryMs) : noteEveryMs_(noteEveryMs) {}

    // Appends a read. A CR followed by anything but LF, an LF without its CR, and a
    // Backspace or DEL end no request: the bytes up to the last of them go, and what
    // follows it stays.
    GatherStep add(const QByteArray &arrived, qint64 nowMs);

    // The run to hand to the driver.
    const QByteArray &bytes() const { return bytes_; }

    // The driver did not take bytes() as a frame: what can never become one goes.
    GatherStep unframed(qint64 nowMs);

    // True while the bytes end in a CR whose LF may still come: the caller calls
    // quiet() once kLoneCrQuietMs pass without a read.
    bool endsInCr() const { return bytes_.endsWith('\r'); }

    // The quiet interval passed with a CR last: the note if one is due, else the short
    // one, once for that CR. The bytes stay.
    GatherStep quiet(qint64 nowMs);

    // A frame taken, or the line lost: nothing is gathered.
    void clear()
    {
        bytes_.clear();
        crLastNoted_ = false;
    }

private:
    struct NoteClock {
        bool said = false;
        qint64 atMs = 0;
    };
    bool noteDue(NoteClock &clock, qint64 nowMs) const;
    DropReason breakAt(int i) const;

    QByteArray bytes_;
    const qint64 noteEveryMs_;
    NoteClock crNote_, lfNote_;
    bool crLastNoted_ = false;  // the CR last in bytes_ has had its note
};

} // namespace host
