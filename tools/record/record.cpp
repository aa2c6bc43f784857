#include "tools/record/record.h"

#include "tools/unit/stepper.h"
#include "tools/words/messages.h"

#include <QStringList>

using namespace quorvane;

namespace record {

namespace {

// Enough digits that a reader can check a step against the model's equations.
QString exact(double v)
{
    return QString::number(v, 'f', 6);
}

// A field quoted when it holds what CSV splits on.
QString field(const QString &text)
{
    if (!text.contains(',') && !text.contains('"'))
        return text;
    return '"' + QString(text).replace("\"", "\"\"") + '"';
}

} // namespace

Record::Record(const QString &path, bool simulated) : file_(path)
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw tools::Fault{QString("cannot write --record %1: %2").arg(tools::quotedPath(path), file_.errorString())};
    out_.setDevice(&file_);
    QStringList columns;
    if (simulated) {
        columns << "time_s" << "running" << "temperature_c" << "set_value_c" << "flow_l_min" << "pressure_bar"
                << "ambient_c" << "rtv1_c" << "rti1_c" << "rfv1_l_min" << "rpv1_bar";
        for (int bit : kAlarmBits)
            columns << QString("alarm_%1").arg(bit);
    } else {
        columns << "time_s";
        for (const RegisterInfo &r : kRegisterMap)
            columns << r.name;
    }
    out_ << (columns << "faults").join(",") << "\n";
    out_.flush();
}

void Record::unitRow(const unit::State &s, const QString &faults)
{
    QStringList f;
    f << QString::fromStdString(unit::timeText(s.time, 3)) << QString::number(s.running ? 1 : 0) << exact(s.temperature)
      << exact(s.setValue) << exact(s.flow) << exact(s.pressure) << exact(s.ambient);
    for (int i = 0; i < unit::kSensorCount; ++i)
        f << tools::wordValueText(unit::kSensors[i].word, s.readings[i]);
    for (int bit : kAlarmBits)
        f << QString::number(s.alarmBits[bit]);
    out_ << f.join(",");
    end(faults);
}

void Record::registerRow(double seconds, const tools::Registers &regs, const QString &faults)
{
    QStringList f;
    f << QString::fromStdString(unit::timeText(seconds, 3));
    for (const RegisterInfo &r : kRegisterMap)
        f << tools::registerValue(regs, r);
    out_ << f.join(",");
    end(faults);
}

// Each row flushed: a reader follows the file while the host runs, and a run stopped
// by a signal keeps every row.
void Record::end(const QString &faults)
{
    out_ << "," << field(faults) << "\n";
    out_.flush();
}

} // namespace record
