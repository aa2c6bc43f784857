// A serial port through QtSerialPort (Qt 5, Linux). A lost line shows there as a read
// error (read() gives 0 on a hung-up terminal), a write error or a resource error (the
// adapter is gone), whichever call meets it first, and it repeats for as long as the
// port stays open: the port is closed at the first one.

#include "line.h"

#include "slot.h"
#include "messages.h"

#include <QSerialPort>

#include <cerrno>
#include <cstring>

namespace tools {

namespace {

class SerialPortLine : public Line {
public:
    SerialPortLine(const QString &device, const LineSettings &settings)
        : device_(device), settings_(settings), readyRead_([this] { readable(); }),
          bytesWritten_([this] { written(); }), error_([this] { failed(); }),
          closeLost_([this] { closeLost(); })
    {
        QObject::connect(&port_, SIGNAL(readyRead()), &readyRead_, SLOT(fire()));
        QObject::connect(&port_, SIGNAL(bytesWritten(qint64)), &bytesWritten_, SLOT(fire()));
        QObject::connect(&port_, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), &error_, SLOT(fire()));
        QString reason;
        if (!open(&reason))
            throw Fault{QString("cannot open %1: %2").arg(where(), reason)};
    }

    QString name() const override { return device_; }
    QByteArray read() override { return port_.isOpen() ? port_.readAll() : QByteArray(); }

    void write(const QByteArray &bytes) override
    {
        if (!port_.isOpen())
            return;
        port_.write(bytes);
        port_.flush();
    }

    qint64 pending() const override { return port_.isOpen() ? port_.bytesToWrite() : 0; }
    void pauseReading(bool paused) override { paused_ = paused; }
    bool reopen(QString *reason) override { return open(reason); }

private:
    // A bare name ("ttyUSB0") is looked for under /dev, as Qt does.
    QString where() const
    {
        return device_.contains('/') ? quotedPath(device_) : QString("%1 (looked for /dev/%1)").arg(quotedPath(device_));
    }

    bool open(QString *reason)
    {
        port_.setPortName(device_);
        port_.setBaudRate(settings_.baud);
        static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                       QSerialPort::OddParity, QSerialPort::SpaceParity,
                                                       QSerialPort::MarkParity};
        port_.setParity(parities[settings_.parity]);
        port_.setDataBits(QSerialPort::DataBits(settings_.dataBits));
        static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                      QSerialPort::TwoStop};
        port_.setStopBits(stops[settings_.stopBits]);
        port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!port_.open(QIODevice::ReadWrite)) {
            // Qt reports a port another program holds (its lock file, or exclusive
            // mode) as a permission error too.
            *reason = port_.error() == QSerialPort::PermissionError
                          ? "busy or not permitted (" + port_.errorString() + ")"
                          : port_.errorString();
            port_.clearError();
            return false;
        }
        port_.clear();  // bytes from before we opened are not ours
        lost_ = false;
        return true;
    }

    void readable()
    {
        if (!paused_ && !lost_ && onReadable)
            onReadable();
    }

    void written()
    {
        if (port_.bytesToWrite() == 0 && onDrained)
            onDrained();
    }

    void failed()
    {
        const QSerialPort::SerialPortError e = port_.error();
        if (lost_ || !port_.isOpen())
            return;
        if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError && e != QSerialPort::WriteError)
            return;
        // A hung-up terminal gives 0 to read() (errno then says nothing) and EIO to
        // read() or write(), whichever comes first; a pulled adapter gives EIO too.
        const bool hungUp = e == QSerialPort::ReadError
                            || port_.errorString() == QString::fromLocal8Bit(std::strerror(EIO));
        lostReason_ = hungUp ? QString("end of file or hang-up") : port_.errorString();
        lost_ = true;
        closeLost_.start(0);  // not inside the port's own notification
    }

    void closeLost()
    {
        port_.close();
        port_.clearError();
        if (onLost)
            onLost(lostReason_);
    }

    const QString device_;
    const LineSettings settings_;
    QSerialPort port_;
    Slot readyRead_, bytesWritten_, error_;
    Timer closeLost_;
    bool paused_ = false;
    bool lost_ = false;
    QString lostReason_;
};

} // namespace

std::unique_ptr<Line> openSerialLine(const QString &device, const LineSettings &settings)
{
    return std::make_unique<SerialPortLine>(device, settings);
}

} // namespace tools
