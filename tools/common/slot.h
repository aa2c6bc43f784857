// A Qt slot that calls a function: the tools connect signals by name
// (SIGNAL(readyRead()) -> SLOT(fire())), which Qt 4 and Qt 5 both take; Qt 4 cannot
// connect a signal to a lambda.
#pragma once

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

public slots:
    void fire() { call_(); }

private:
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

private:
    Slot slot_;
    QTimer timer_;
};

} // namespace tools
