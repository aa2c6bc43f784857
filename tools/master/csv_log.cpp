#include "csv_log.h"

#include "tools/words/messages.h"

#include <QDateTime>

namespace master {

namespace {

// A field as CSV has it: quoted, its quotes doubled, when it holds a comma, a quote or
// a line end.
QString field(const QString &text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    QString quoted = text;
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

} // namespace

CsvLog::CsvLog(const QString &path) : file_(path)
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        throw tools::Fault{QString("cannot write --csv %1: %2").arg(tools::quotedPath(path), file_.errorString())};
    if (file_.size() == 0)
        file_.write("time,command,value\n");
    file_.flush();
}

void CsvLog::row(const QString &command, const QString &value)
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const QString time = QString("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QChar('0'));
    file_.write((time + ',' + field(command) + ',' + field(value) + '\n').toUtf8());
    file_.flush();
}

} // namespace master
