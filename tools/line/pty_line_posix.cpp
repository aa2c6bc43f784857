// A pseudo-terminal pair made by the host: it reads and writes the controlling side,
// a master opens the terminal side by its path. The host keeps its own descriptor on
// the terminal side, in raw mode, so the line neither hangs up between two masters nor
// echoes or translates a byte. Replies the terminal side has no room for wait in
// `pending_` and go out, whole and in order, when a master reads. While reading is
// paused nothing is taken from the terminal side: its buffer fills and the master's
// writes wait.

#include "tools/line/line.h"

#include "tools/console/slot.h"
#include "tools/words/messages.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tools {

namespace {

class PtyLine : public Line {
public:
    PtyLine() : readable_([this] { readable(); }), writable_([this] { flush(); })
    {
        control_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (control_ < 0 || ::grantpt(control_) != 0 || ::unlockpt(control_) != 0)
            fail("cannot create a pseudo-terminal");
        char path[128];
        if (::ptsname_r(control_, path, sizeof path) != 0)
            fail("cannot name the pseudo-terminal");
        path_ = QString::fromLocal8Bit(path);
        terminal_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode;
        if (terminal_ < 0 || ::tcgetattr(terminal_, &mode) != 0)
            fail("cannot open " + path_);
        ::cfmakeraw(&mode);
        if (::tcsetattr(terminal_, TCSANOW, &mode) != 0)
            fail("cannot set raw mode on " + path_);
        ::fcntl(control_, F_SETFL, ::fcntl(control_, F_GETFL) | O_NONBLOCK);
        readNotifier_ = std::make_unique<QSocketNotifier>(control_, QSocketNotifier::Read);
        writeNotifier_ = std::make_unique<QSocketNotifier>(control_, QSocketNotifier::Write);
        writeNotifier_->setEnabled(false);
        QObject::connect(readNotifier_.get(), SIGNAL(activated(int)), &readable_, SLOT(fire()));
        QObject::connect(writeNotifier_.get(), SIGNAL(activated(int)), &writable_, SLOT(fire()));
    }

    ~PtyLine() override
    {
        readNotifier_.reset();
        writeNotifier_.reset();
        if (terminal_ >= 0)
            ::close(terminal_);
        if (control_ >= 0)
            ::close(control_);
    }

    QString name() const override { return path_; }

    QByteArray read() override
    {
        QByteArray bytes;
        char chunk[256];
        for (;;) {
            const ssize_t n = ::read(control_, chunk, sizeof chunk);
            if (n > 0) {
                bytes.append(chunk, int(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                lose(n == 0 ? QString("end of file") : QString::fromLocal8Bit(std::strerror(errno)));
            return bytes;
        }
    }

    void write(const QByteArray &bytes) override
    {
        pending_ += bytes;
        flush();
    }

    qint64 pending() const override { return pending_.size(); }

    void pauseReading(bool paused) override
    {
        paused_ = paused;
        readNotifier_->setEnabled(!paused && !lost_);
    }

    bool reopen(QString *reason) override
    {
        *reason = "a pseudo-terminal does not come back";
        return false;
    }

private:
    void readable()
    {
        if (!paused_ && !lost_)
            arrived();
    }

    // As much of `pending_` as the terminal side takes; the rest when it has room.
    void flush()
    {
        while (!pending_.isEmpty()) {
            const ssize_t n = ::write(control_, pending_.constData(), size_t(pending_.size()));
            if (n > 0) {
                pending_.remove(0, int(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                writeNotifier_->setEnabled(true);
                return;
            }
            lose(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        const bool wasWaiting = writeNotifier_->isEnabled();
        writeNotifier_->setEnabled(false);
        if (wasWaiting && onDrained)
            onDrained();
    }

    void lose(const QString &reason)
    {
        if (lost_)
            return;
        lost_ = true;
        readNotifier_->setEnabled(false);
        writeNotifier_->setEnabled(false);
        pending_.clear();
        if (onLost)
            onLost(reason);
    }

    [[noreturn]] void fail(const QString &what)
    {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (terminal_ >= 0)
            ::close(terminal_);
        if (control_ >= 0)
            ::close(control_);
        throw Fault{what + ": " + reason};
    }

    int control_ = -1;
    int terminal_ = -1;
    QString path_;
    QByteArray pending_;
    bool paused_ = false;
    bool lost_ = false;
    Slot readable_, writable_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
};

} // namespace

std::unique_ptr<Line> openPseudoTerminal()
{
    return std::make_unique<PtyLine>();
}

} // namespace tools
