#include "control_input.h"

#include "tool_support.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <cerrno>

namespace tools {

namespace {

// A control line is a few words; a longer one is dropped whole, not gathered for ever.
const int kMaxLine = 4096;

} // namespace

ControlInput::ControlInput(std::function<void(const QString &)> onLine)
    : onLine_(std::move(onLine)), slot_([this] { readable(); }),
      notifier_(std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read))
{
    QObject::connect(notifier_.get(), SIGNAL(activated(int)), &slot_, SLOT(fire()));
}

ControlInput::~ControlInput() = default;

void ControlInput::readable()
{
    char chunk[256];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        if (n == 0 || errno != EINTR)
            notifier_->setEnabled(false);
        return;
    }
    pending_.append(chunk, int(n));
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
