// The handlers only write the signal's number to a self-pipe; the event loop reads it.

#include "tools/console/stop_signals.h"

#include "tools/words/messages.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// At file scope because a handler is given nothing but the signal number; so one StopSignals at a
// time. Both ends are -1 while there is none.
int stopPipe[2] = {-1, -1};

void onSignal(int signo)
{
    // write() may change errno, and the interrupted code may be about to read its own.
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)), slot_([this] { drain(); })
{
    // Non-blocking at both ends: a full pipe cannot hang the handler, and drain() gets an error
    // instead of waiting once the pipe is empty.
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Fault{QString("cannot create the signal pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    notifier_ = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), SIGNAL(activated(int)), &slot_, SLOT(fire()));
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, so that no handler runs before the pipe it writes to exists.
    for (const int signo : kStopSignals)
        sigaction(signo, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // SIGPIPE stays ignored: what is left to print must not kill the program.
    for (const int signo : kStopSignals)
        signal(signo, signo == SIGPIPE ? SIG_IGN : SIG_DFL);
    // The handlers are gone by now; the notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    stopPipe[0] = stopPipe[1] = -1;
}

void StopSignals::drain()
{
    char byte = 0;
    // One byte is one signal, so two signals waiting in the pipe make two calls of onStop_, in the
    // order they were written.
    while (::read(stopPipe[0], &byte, 1) == 1)
        onStop_(byte);
}

void endInterruptedLine(int stop)
{
    if (stop == SIGINT && ::isatty(STDOUT_FILENO))
        printLine(QString());
}

} // namespace tools
