// What the master knows of the protocol: one row per command, with the frame it sends
// and how its reply decodes. The help text, the poll cycle and the messages that list
// the commands are built from the table, so a command is added in one place.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace master {

enum class Reply { Temperature, Flow, Pressure, AlarmCode, Status, Acknowledgement, Raw };

struct Command {
    const char *keyword;
    Reply reply;
    const char *what;       // "temperature": what the decoded answer names
    bool reading;           // --poll cycles through these, in table order
    const char *valueRange; // a command that takes a value: its range, else nullptr
};

const std::vector<Command> &commands();

struct Request {
    QString label;  // "RTV1", "SET1 -25.0", the raw text
    Reply reply = Reply::Raw;
    const char *what = "";
    QByteArray frame;
};

// The request for KEYWORD [VALUE]; a Fault for an unknown keyword or a value that does
// not fit.
Request request(const QString &keyword, const QString &value);
// Bytes sent as they are, labelled with their text.
Request rawRequest(const QString &text);
// The reading commands, for one poll cycle.
std::vector<Request> readingRequests();

// The decoded answer, or nothing when the reply does not fit the request's command.
// `reply` is the whole reply, CR LF included. `value` gets what the reply carries, for
// a table: "25.3", "AM3808", "!", "$".
QString decode(const Request &request, const QByteArray &reply, QString *value = nullptr);

// "RTV1 RTI1 ... STP1, SET1 VALUE (-99.9..99.9)" for the help text, and
// "RTV1, RTI1, ..., SET1 VALUE" for a message.
QString commandSummary();
QString commandList();

} // namespace master
