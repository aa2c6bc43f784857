#include "tools/console/control_input.h"

#include "tools/words/messages.h"

namespace tools {

namespace {

// A control line is a few words; a longer one is dropped whole, not gathered for ever.
const int kMaxLine = 4096;

} // namespace

void ControlInput::take(const QByteArray &chunk)
{
    pending_.append(chunk);
    int end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString text = QString::fromUtf8(pending_.left(end)).trimmed();
        pending_.remove(0, end + 1);
        if (overlong_)
            overlong_ = false;  // the end of the line that was dropped
        else if (!text.isEmpty())
            onLine_(text);
    }
    if (pending_.size() > kMaxLine) {
        if (!overlong_)
            printError("quorvane-host", QString("ignored a line of standard input longer than %1 bytes").arg(kMaxLine));
        overlong_ = true;
        pending_.clear();
    }
}

} // namespace tools
