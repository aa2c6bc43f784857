/*
 * Reads standard input when the event loop reports it readable and hands each chunk to take(),
 * which cuts it into lines.
 */
#include "tools/console/control_input.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <cerrno>

namespace tools {

struct ControlInput::Reader {
    QSocketNotifier notifier{STDIN_FILENO, QSocketNotifier::Read};
};

ControlInput::ControlInput(std::function<void(const QString &)> onLine)
    : onLine_(std::move(onLine)), slot_([this] { readable(); }), reader_(std::make_unique<Reader>())
{
    QObject::connect(&reader_->notifier, SIGNAL(activated(int)), &slot_, SLOT(fire()));
}

ControlInput::~ControlInput() = default;

void ControlInput::readable()
{
    char chunk[256];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        // End of input or an error turns the notifier off, since it would otherwise keep firing; a
        // read interrupted by a signal (EINTR) leaves it on to try again.
        if (n == 0 || errno != EINTR)
            reader_->notifier.setEnabled(false);
        return;
    }
    take(QByteArray(chunk, int(n)));
}

} // namespace tools
