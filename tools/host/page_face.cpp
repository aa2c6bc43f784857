#include "tools/host/page_face.h"

#include "tools/words/messages.h"

namespace host {

namespace {

const char *const kProgram = "quorvane-host";

} // namespace

PageFace::PageFace(const web::Address &address, bool hex, const tools::Registers &regs, const Unit *unit,
                   const Controls &controls)
    : controls_(controls),
      printer_(false, hex, [this](const QString &line) { page_.line(kind_, line); }),
      page_(address, [this](const QString &text) { return control(text); })
{
    std::function<web::UnitView()> view;
    if (unit)
        view = [unit] { return web::UnitView{unit->time(), unit->stateLine()}; };
    page_.watch(regs, view);
}

web::Answer PageFace::control(const QString &text)
{
    const Controls::Outcome outcome = controls_.run(text);
    for (const QString &line : outcome.lines)
        outcome.done ? tools::printLine(line) : tools::printError(kProgram, line);
    const QString all = outcome.lines.join("\n");
    page_.line(outcome.done ? web::LineKind::Control : web::LineKind::Fault, all);
    // Seen at once, not at the next look.
    page_.look();
    const QByteArray bytes = all.toUtf8();
    return {outcome.done, std::string(bytes.constData(), std::size_t(bytes.size()))};
}

} // namespace host
