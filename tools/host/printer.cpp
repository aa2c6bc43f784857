#include "tools/host/printer.h"

#include "interface/register_map.h"
#include "tools/unit/stepper.h"
#include "tools/words/help_words.h"
#include "tools/words/messages.h"

using namespace quorvane;

namespace host {

namespace {

// Said on a CR without its LF and on an LF without its CR (each at most every
// --cr-note-every seconds): terminal programs send CR, some LF, for Enter.
const char *const kLoneCrNote =
    "a CR without LF: requests end in CR LF (picocom --omap crcrlf; pyserial's miniterm sends "
    "CR LF by default; in minicom, screen or cu press Ctrl-J after Enter; see \"Terminals\" in %1)";
const char *const kLoneLfNote =
    "an LF without CR: requests end in CR LF (picocom --omap crcrlf, not crlf; miniterm --eol CRLF, "
    "its default; printf 'RTV1\\r\\n' rather than echo; see \"Terminals\" in %1)";

// "1 frame", "2 frames".
QString counted(int n, const char *what)
{
    return QString("%1 %2%3").arg(n).arg(what).arg(n == 1 ? "" : "s");
}

// "bit 22 RTV1 handled" for a bit set to 1, else "label = value" (a word's in its unit).
QString writeText(int area, int index, int value)
{
    QString text = tools::registerLabel(RegisterArea(area), index);
    if (area == WordArea)
        text += " = " + tools::wordValueText(index, quint16(value));
    else if (value != 1)
        text += QString(" = %1").arg(value);
    return text;
}

QString dropReason(const Dropped &e)
{
    switch (e.why) {
    case DropReason::LoneCr:
        return "a CR not followed by LF (requests end in CR LF)";
    case DropReason::LoneLf:
        return "an LF without a CR before it (requests end in CR LF)";
    case DropReason::Erase:
        return QString("the terminal sent Backspace (0x%1) as a byte: a request cannot be edited; type it again")
            .arg(uint(uchar(e.bytes.at(e.bytes.size() - 1))), 2, 16, QChar('0'));
    case DropReason::NoFrame:
        return "it ends in CR LF, but the driver took no frame";
    case DropReason::TooLong:
    case DropReason::None:
        break;
    }
    return QString("%1 bytes without a frame end").arg(e.bytes.size());
}

// What the host can tell of a complete frame left unanswered from the registers the
// driver read and the bytes: the gate, more than one request in the call, or else a
// frame the driver has no command for.
QString silence(const Frame &e)
{
    if (e.gate != 1)
        return QString("-> no reply (gate closed: bit 100 = %1, not 1)").arg(e.gate);
    const int requests = e.request.count("\r\n");
    if (requests > 1)
        return QString("-> no reply (%1 requests in one call: the driver takes one frame per call, as under a "
                       "real host, so a master must wait for each reply)").arg(requests);
    return "-> no reply (the driver has no command of this keyword and size)";
}

} // namespace

Printer::Printer(bool quiet, bool hex, Out out, Now now)
    : quiet_(quiet), hex_(hex), out_(out ? out : Out(tools::printLine)), now_(now ? now : Now(tools::timeOfDay))
{
}

void Printer::stamped(const QString &text) const
{
    out_(now_() + "  " + text);
}

QString unitHead(double unitTime, bool running)
{
    return QString("unit at %1 s, %2").arg(QString::fromStdString(unit::timeText(unitTime)), running ? "running" : "stopped");
}

void Printer::dropped(const Dropped &e)
{
    ++dropped_;
    line(e.bytes, "dropped: " + dropReason(e));
}

void Printer::registersWritten(const Writes &e)
{
    for (const RegisterWrite &w : e.writes)
        writes_[{w.area, w.index}] = w.value;
}

void Printer::unitChanged(const UnitChange &e)
{
    const QString head = unitHead(e.at.unitTime, e.running);
    const QString text = e.events.isEmpty() ? head : head + ": " + e.events.join(", ");
    if (e.inExchange)
        unitNote_ = text;
    else if (!quiet_ && !e.events.isEmpty())
        stamped(text);
}

void Printer::frameTaken(const Frame &e)
{
    ++frames_;
    frame_ = e;
    faults_.clear();
    if (!e.replied)
        line(e.request, silence(e), unitNote_);
}

void Printer::replyFaulted(const Faulted &e)
{
    ++faulted_[e.fault];
    faults_ << QString("fault %1%2").arg(e.fault, e.what.isEmpty() ? QString() : ": " + e.what);
}

void Printer::replyQueued(const Queued &e)
{
    ++answered_;
    QString outcome = "-> " + bytesText(e.reply);
    if (e.out.isEmpty() && !faults_.isEmpty())
        outcome += " dropped";
    else if (e.out != e.reply)
        outcome += " sent as " + bytesText(e.out);
    if (!faults_.isEmpty())
        outcome += " (" + faults_.join("; ") + ")";
    line(frame_.request, outcome, unitNote_);
    faults_.clear();
}

void Printer::note(const Note &e)
{
    switch (e.kind) {
    case Note::LoneCr:
        return stamped(QString(kLoneCrNote).arg(tools::helpWords().manual));
    case Note::LoneLf:
        return stamped(QString(kLoneLfNote).arg(tools::helpWords().manual));
    case Note::LoneCrAgain:
        if (!quiet_)
            stamped(bytesText(e.bytes) + " waits: a CR without LF (requests end in CR LF; Ctrl-J sends the LF)");
        return;
    case Note::LineFull:
        return stamped(QString("line full: %1 bytes of the reply wait; reading paused").arg(e.pending));
    case Note::Drained:
        return stamped("line drained: reading again");
    case Note::Lost:
        return stamped(e.text + "; waiting for it to return");
    case Note::Back:
        return stamped("back on " + tools::quotedPath(e.text));
    }
}

void Printer::printSummary() const
{
    QString head = QString("stopped after %1 (%2 answered, %3 silent), %4")
                       .arg(counted(frames_, "frame")).arg(answered_).arg(frames_ - answered_)
                       .arg(counted(dropped_, "dropped buffer"));
    if (!faulted_.empty()) {
        QStringList faults;
        for (const auto &f : faulted_)
            faults << QString("%1 %2").arg(f.second).arg(f.first);
        head += ", faults: " + faults.join(", ");
    }
    tools::printLine(head);
    for (const auto &w : written_) {
        const QString text = "written: " + writeText(w.first.first, w.first.second, w.second.last);
        tools::printLine(text + QString(" (%1 time%2)").arg(w.second.count).arg(w.second.count > 1 ? "s" : ""));
    }
}

// At most as long as a message quotes input, cut between bytes and the rest
// counted, so that bytes gathered over a stall do not make a line of megabytes.
QString Printer::bytesText(const QByteArray &bytes) const
{
    QString text;
    int i = 0;
    for (; i < bytes.size(); ++i) {
        const QByteArray byte = bytes.mid(i, 1);
        const QString one = hex_ ? (i > 0 ? " " : "") + tools::hexBytes(byte) : tools::escaped(byte);
        if (text.size() + one.size() > tools::kQuotedLimit)
            break;
        text += one;
    }
    if (i < bytes.size())
        text += QString("... (%1 bytes)").arg(bytes.size());
    return hex_ ? text : '"' + text + '"';
}

void Printer::line(const QByteArray &bytes, const QString &outcome, const QString unitNote)
{
    QStringList writes;
    for (const auto &w : writes_) {
        writes << writeText(w.first.first, w.first.second, w.second);
        Count &c = written_[w.first];
        ++c.count;
        c.last = w.second;
    }
    writes_.clear();
    unitNote_.clear();
    if (quiet_)
        return;
    QString text = bytesText(bytes) + " " + outcome;
    if (!writes.isEmpty())
        text += "  " + writes.join(", ");
    if (!unitNote.isEmpty())
        text += "  " + unitNote;
    stamped(text);
}

} // namespace host
