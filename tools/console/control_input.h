// Lines typed into the host's standard input while it serves ("word 2=253"), read
// without blocking the event loop; end of input just ends the reading. The reading is
// the platform's (control_input_posix.cpp: a notifier on descriptor 0;
// control_input_win32.cpp: a thread blocked in ReadFile), the cutting into lines is
// control_input.cpp's.
#pragma once

#include "tools/console/slot.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tools {

class ControlInput {
public:
    explicit ControlInput(std::function<void(const QString &)> onLine);
    ~ControlInput();
    ControlInput(const ControlInput &) = delete;
    ControlInput &operator=(const ControlInput &) = delete;

    struct Reader;

private:
    void readable();
    // Bytes read: every whole line goes to onLine_, a line over the limit is dropped.
    void take(const QByteArray &chunk);

    std::function<void(const QString &)> onLine_;
    Slot slot_;
    std::unique_ptr<Reader> reader_;
    QByteArray pending_;
    bool overlong_ = false;
};

} // namespace tools
