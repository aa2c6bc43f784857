// A Qt slot that calls a function: the tools connect signals by name
// (SIGNAL(readyRead()) -> SLOT(fire())), which Qt 4 and Qt 5 both take; Qt 4 cannot
// connect a signal to a lambda.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tools {

class Slot : public QObject {
    Q_OBJECT
public:
    explicit Slot(std::function<void()> call, QObject *parent = nullptr)
        : QObject(parent), call_(std::move(call))
    {
    }

    // From any thread: the function is called by the event loop of the slot's own
    // thread. A posted event, not a queued invokeMethod: that makes Qt 4 on Windows
    // adopt the calling thread and start a thread of its own that wakes when the caller
    // ends and tidies up Qt's record of it. The port's reader ends just before the
    // program exits, so that clean-up ran into the exit (under Wine, on a busy machine,
    // the master crashed in about one exit in thirty).
    void post() { QCoreApplication::postEvent(this, new QEvent(kFire)); }

public slots:
    void fire() { call_(); }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != kFire)
            return QObject::event(e);
        call_();
        return true;
    }

private:
    static const QEvent::Type kFire = QEvent::User;
    std::function<void()> call_;
};

// A timer that calls a function: once after `ms`, or every `ms` when `repeat`.
class Timer {
public:
    explicit Timer(std::function<void()> call) : slot_(std::move(call))
    {
        QObject::connect(&timer_, SIGNAL(timeout()), &slot_, SLOT(fire()));
    }
    void start(int ms, bool repeat = false)
    {
        timer_.setSingleShot(!repeat);
        timer_.start(ms);
    }
    void stop() { timer_.stop(); }
    // Fires within a millisecond of its time: Qt 5 otherwise allows itself 5% of the
    // interval; Qt 4's timers have no looser kind.
    void setPrecise()
    {
#if QT_VERSION >= 0x050000
        timer_.setTimerType(Qt::PreciseTimer);
#endif
    }

private:
    Slot slot_;
    QTimer timer_;
};

} // namespace tools
