// --csv FILE: one row per answered request, for a plot: the time (seconds since 1970,
// UTC, to the millisecond), the request and the value its reply carries. The file is
// appended to, so that runs one after the other make one table; the header goes into
// an empty file only.
#pragma once

#include <QFile>
#include <QString>

namespace master {

class CsvLog {
public:
    // A Fault (status 2) when the file cannot be opened for appending.
    explicit CsvLog(const QString &path);

    // Written and flushed at once: a plot may follow the file as it grows.
    void row(const QString &command, const QString &value);

private:
    QFile file_;
};

} // namespace master
