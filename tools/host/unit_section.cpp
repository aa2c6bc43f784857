#include "tools/host/unit_section.h"

#include "interface/register_map.h"
#include "tools/unit/model.h"
#include "tools/words/help_words.h"
#include "tools/words/messages.h"

using namespace quorvane;
using tools::Fault;

namespace host {

QString startConflict(const unit::Parameters &parameters, const tools::Registers &regs, QStringList *keys)
{
    const double preset = unit::Model::setValue(regs.words.data());
    const bool isPreset = regs.presetWords.test(kRts1TemperatureWord);
    const unit::Conflict c = parameters.conflict(isPreset ? &preset : nullptr);
    if (keys) {
        for (const std::string &name : c.names)
            *keys << (name == "rts1_temperature" ? "words/" : "unit/") + QString::fromStdString(name);
    }
    return QString::fromUtf8(c.message.c_str());
}

tools::PresetSection unitSection(unit::Parameters &parameters, bool simulating)
{
    tools::PresetSection section;
    section.name = "unit";
    if (!simulating)
        section.refusal = "[unit] holds the simulated unit's parameters: it is read with --simulate";
    section.set = [&parameters](const QString &key, const QString &value) {
        const unit::Parameter *p = unit::findParameter(key.toStdString());
        if (!p)
            throw Fault{QString("unknown parameter '%1' in [unit] (\"Simulating the unit\" in %2 lists them)")
                            .arg(tools::quoted(key), tools::helpWords().manual)};
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            throw Fault{QString("%1 '%2' is not a number").arg(key, tools::quoted(value))};
        const std::string why = parameters.set(p->id, v);
        if (!why.empty())
            throw Fault{QString("%1 %2").arg(key, QString::fromStdString(why))};
    };
    section.check = [&parameters](const tools::Registers &regs, QStringList *keys) {
        return startConflict(parameters, regs, keys);
    };
    return section;
}

} // namespace host
