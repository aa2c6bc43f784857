// Lines typed into the host's standard input while it serves ("word 2=253"), read
// without blocking the event loop; end of input just ends the reading. The reading is
// the platform's (control_input_posix.cpp: a notifier on descriptor 0).
#pragma once

#include "slot.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tools {

class ControlInput {
public:
    explicit ControlInput(std::function<void(const QString &)> onLine);
    ~ControlInput();
    ControlInput(const ControlInput &) = delete;
    ControlInput &operator=(const ControlInput &) = delete;

private:
    void readable();

    std::function<void(const QString &)> onLine_;
    Slot slot_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray pending_;
    bool overlong_ = false;
};

} // namespace tools
