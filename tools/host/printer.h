// The host's own lines: one per exchange ("12:34:56.789  "RTV1\r\n" -> "+25.3 C$\r\n""),
// the notes, the unit's changes, and the summary when it stops. An observer like any
// other: it knows the run only from the events.
#pragma once

#include "tools/host/observer.h"

#include <map>
#include <utility>

namespace host {

class Printer : public Observer {
public:
    // `quiet`: no line per exchange (the notes and the summary still); `hex`: bytes as hex.
    Printer(bool quiet, bool hex) : quiet_(quiet), hex_(hex) {}

    void dropped(const Dropped &e) override;
    void frameTaken(const Frame &e) override;
    void registersWritten(const Writes &e) override;
    void unitChanged(const UnitChange &e) override;
    void replyFaulted(const Faulted &e) override;
    void replyQueued(const Queued &e) override;
    void note(const Note &e) override;

    // "stopped after 3 frames (2 answered, 1 silent), 0 dropped buffers", then each
    // register written over the run.
    void printSummary() const;

private:
    using Register = std::pair<int, int>;  // (area, index)
    struct Count {
        int count = 0;
        int last = 0;
    };

    QString bytesText(const QByteArray &bytes) const;
    // The exchange line: the bytes, what came of them, the writes, the unit's note.
    // `unitNote` by value: it is usually unitNote_, which the line clears.
    void line(const QByteArray &bytes, const QString &outcome, const QString unitNote = QString());

    const bool quiet_;
    const bool hex_;
    std::map<Register, int> writes_;     // the value written, since the last line
    std::map<Register, Count> written_;  // over the run
    QString unitNote_;                   // the unit after this frame
    QStringList faults_;                 // what faults did to this reply
    Frame frame_;
    int frames_ = 0;
    int answered_ = 0;
    int dropped_ = 0;
    std::map<QString, int> faulted_;  // replies each fault acted on
};

// "unit at 12.3 s, running", the head of the unit's lines and notes.
QString unitHead(double unitTime, bool running);

} // namespace host
