// A serial port through QtSerialPort (Qt 5, Linux). A lost line shows there as a read
// error (read() gives 0 on a hung-up terminal), a write error or a resource error (the
// adapter is gone), whichever call meets it first, and it repeats for as long as the
// port stays open: the port is closed at the first one.
//
// The port's read buffer is bounded: once it holds kReadBufferSize bytes the port
// takes nothing more off the line, the kernel's buffer fills and the master's writes
// wait. While reading is paused the port still fills that much, no more: on a cable
// that moves both ways in one thread (socat) a host that took nothing would hold up
// its own replies behind the requests the cable cannot hand over.
//
// QtSerialPort locks a port by the name it is opened under; a device opened under
// another name (a link to it) is locked under its own name too, so that a second
// program cannot share it through an alias.

#include "tools/line/line.h"
#include "tools/line/port_list.h"

#include "tools/console/slot.h"
#include "tools/words/messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSerialPort>

#include <cerrno>
#include <cstring>

namespace tools {

namespace {

// Bytes the port takes off the line for a reader that has not taken them yet.
const qint64 kReadBufferSize = 16384;

// Where QtSerialPort opens a port name: a path as it is, a bare name under /dev.
QString systemLocation(const QString &port)
{
    return port.startsWith('/') || port.startsWith("./") || port.startsWith("../") ? port : "/dev/" + port;
}

// The lock file QtSerialPort takes for a device path: "LCK.." and the path (without
// "/dev/", '/' as '_') in the first of its lock directories that can hold it.
QString lockFilePath(const QString &location)
{
    static const char *const dirs[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                       "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"};
    QString name = location.startsWith("/dev/") ? location.mid(5) : location;
    name.replace('/', '_');
    for (const char *dir : dirs) {
        const QFileInfo info(dir);
        const QString path = QString(dir) + "/LCK.." + name;
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return QString();
}

// Why a locked port does not open, with the holder the lock file names.
QString lockedReason(QLockFile &lock, const QString &error)
{
    qint64 pid = 0;
    QString host, program;
    const QString holder = lock.getLockInfo(&pid, &host, &program) && pid > 0
                               ? QString("; held by pid %1").arg(pid) : QString();
    return "busy or not permitted (" + error + holder + ")";
}

class SerialPortLine : public Line {
public:
    SerialPortLine(const QString &device, const LineSettings &settings)
        : device_(device), settings_(settings), readyRead_([this] { readable(); }),
          bytesWritten_([this] { written(); }), error_([this] { failed(); }),
          closeLost_([this] { closeLost(); }), waiting_([this] { readable(); })
    {
        QObject::connect(&port_, SIGNAL(readyRead()), &readyRead_, SLOT(fire()));
        QObject::connect(&port_, SIGNAL(bytesWritten(qint64)), &bytesWritten_, SLOT(fire()));
        QObject::connect(&port_, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), &error_, SLOT(fire()));
        QString reason;
        if (!open(&reason))
            throw Fault{QString("cannot open %1: %2").arg(where(), reason)};
    }

    QString name() const override { return device_; }

    QByteArray read() override
    {
        if (!port_.isOpen())
            return QByteArray();
        const QByteArray bytes = port_.readAll();
        port_.setReadBufferSize(kReadBufferSize);  // reads again, if a full buffer stopped it
        return bytes;
    }

    void write(const QByteArray &bytes) override
    {
        if (!port_.isOpen())
            return;
        port_.write(bytes);
        port_.flush();
    }

    qint64 pending() const override { return port_.isOpen() ? port_.bytesToWrite() : 0; }

    void pauseReading(bool paused) override
    {
        paused_ = paused;
        // What arrived meanwhile is announced no more by the port.
        if (!paused && port_.isOpen() && port_.bytesAvailable() > 0)
            waiting_.start(0);
    }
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
        port_.setReadBufferSize(kReadBufferSize);
        if (!lockDevice(reason))
            return false;
        if (!port_.open(QIODevice::ReadWrite)) {
            // Qt reports a port another program holds (its lock file, or exclusive
            // mode) as a permission error too.
            if (port_.error() == QSerialPort::PermissionError) {
                QLockFile held(lockFilePath(systemLocation(device_)));
                *reason = lockedReason(held, port_.errorString());
            } else {
                *reason = port_.errorString();
            }
            port_.clearError();
            deviceLock_.reset();
            return false;
        }
        port_.clear();  // bytes from before we opened are not ours
        lost_ = false;
        return true;
    }

    // The device's own name locked, where the port is opened under another (the
    // lock of its own name is Qt's), before the port is touched.
    bool lockDevice(QString *reason)
    {
        deviceLock_.reset();
        const QString location = systemLocation(device_);
        const QString device = QFileInfo(location).canonicalFilePath();
        const QString path = lockFilePath(device);
        if (device.isEmpty() || path.isEmpty() || path == lockFilePath(location))
            return true;
        std::unique_ptr<QLockFile> lock(new QLockFile(path));
        lock->setStaleLockTime(0);  // held for as long as its process lives
        if (!lock->tryLock()) {
            *reason = lockedReason(*lock, QCoreApplication::translate("QSerialPort",
                                                                      "Permission error while locking the device"));
            return false;
        }
        deviceLock_ = std::move(lock);
        return true;
    }

    void readable()
    {
        if (!paused_ && !lost_)
            arrived();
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
        deviceLock_.reset();
        if (onLost)
            onLost(lostReason_);
    }

    const QString device_;
    const LineSettings settings_;
    std::unique_ptr<QLockFile> deviceLock_;  // released after the port is closed
    QSerialPort port_;
    Slot readyRead_, bytesWritten_, error_;
    Timer closeLost_, waiting_;
    bool paused_ = false;
    bool lost_ = false;
    QString lostReason_;
};

} // namespace

std::unique_ptr<Line> openSerialLine(const QString &device, const LineSettings &settings)
{
    requirePort(device);
    return std::make_unique<SerialPortLine>(device, settings);
}

} // namespace tools
