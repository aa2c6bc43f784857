/*
 * Loads the driver library, looks up and formats registers, converts bytes to and from printable
 * text, sets up the serial port and turns signals into event-loop calls. Failures a user can act
 * on are thrown as Fault with a finished message, while a look-up that finds nothing returns null
 * and an unparsable number returns no value. Register values travel as whole tenths, and
 * tenthsText() is where they become decimal text. Line settings are checked and stored by
 * applyLineOptions(), then openPort() opens the device. The signal code shares one file-level pipe
 * between the handler and StopSignals, so only one such object may exist at a time.
 */
#include "tool_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTime>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tools {

// The order matters: DriverLibrary casts the first five symbols by position, so new names belong
// behind them.
const QStringList &entryPointNames()
{
    static const QStringList names = {
        "SetComInfo", "FlashLocalRegister", "RegistCallBackFuncIntf", "DataCom",
        "ComCommunication", "GetRegisterData", "SetRegisterData", "ReCreatReadVarList",
        "AddListReadVar", "AddListWriteVar", "AddListOnceReadVar", "PLCAddressChangeIntef",
        "QueryFinishFlag"};
    return names;
}

DriverLibrary::DriverLibrary(const QString &path) : path_(path)
{
    // RTLD_NOW makes unresolved references fail here, not at a later call, and RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded afterwards.
    handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw Fault{QString("cannot load %1: %2").arg(path, QString::fromLocal8Bit(dlerror()))};

    // Gathers all missing names before failing, so one message lists every one of them.
    QStringList missing;
    auto resolve = [&](const QString &name) {
        void *symbol = dlsym(handle_, name.toLatin1().constData());
        if (!symbol)
            missing << name;
        return symbol;
    };
    std::vector<void *> symbols;
    for (const QString &name : entryPointNames())
        symbols.push_back(resolve(name));
    if (!missing.isEmpty()) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // released here.
        dlclose(handle_);
        handle_ = nullptr;
        throw Fault{QString("%1 lacks entry point%2 %3")
                        .arg(path, missing.size() > 1 ? "s" : "", missing.join(", "))};
    }
    // The indexes follow entryPointNames(). A mismatch would compile and then call a function
    // through the wrong signature.
    SetComInfo = reinterpret_cast<SetComInfoFn>(symbols[0]);
    FlashLocalRegister = reinterpret_cast<FlashLocalRegisterFn>(symbols[1]);
    RegistCallBackFuncIntf = reinterpret_cast<RegistCallBackFuncIntfFn>(symbols[2]);
    DataCom = reinterpret_cast<DataComFn>(symbols[3]);
    ComCommunication = reinterpret_cast<ComCommunicationFn>(symbols[4]);
}

DriverLibrary::~DriverLibrary()
{
    if (handle_)
        dlclose(handle_);
}

// Needs an existing QCoreApplication for the program's directory. An explicit option is returned
// unchecked, so a wrong path shows up when DriverLibrary loads it.
QString libraryPath(const QString &option)
{
    if (!option.isEmpty())
        return option;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("Quorvane.so");
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(QUORVANE_LIBRARY_PATH);
}

std::int32_t frameDone(const void *result)
{
    std::int32_t value;
    // memcpy reads the value without assuming that the address is aligned for an int32. At least
    // 24 bytes must be readable at `result`.
    std::memcpy(&value, static_cast<const unsigned char *>(result) + 20, sizeof value);
    return value;
}

// A linear scan that returns the first match, or null for an unmapped register. The pointer refers
// into kRegisterMap, so the caller must not free it.
const quorvane::RegisterInfo *findRegister(quorvane::RegisterArea area, int index)
{
    for (const auto &r : quorvane::kRegisterMap) {
        if (r.area == area && r.index == index)
            return &r;
    }
    return nullptr;
}

const quorvane::RegisterInfo *findRegister(const QString &name)
{
    for (const auto &r : quorvane::kRegisterMap) {
        if (name == QLatin1String(r.name))
            return &r;
    }
    return nullptr;
}

bool isSigned(const quorvane::RegisterInfo &r)
{
    return r.access == quorvane::ReadSignedAccess || r.access == quorvane::WrittenSignedAccess;
}

QString registerLabel(quorvane::RegisterArea area, int index)
{
    const QString kind = area == quorvane::BitArea ? "bit" : "word";
    const auto *r = findRegister(area, index);
    if (!r)
        return QString("%1 %2 (unmapped)").arg(kind).arg(index);
    // Word meanings carry their unit after a comma ("set value, 0.1"): the value shows it.
    QString meaning = QString::fromLatin1(r->meaning);
    // Cuts at the first comma: "set value, 0.1" leaves "set value". Bit meanings are kept whole.
    if (area == quorvane::WordArea)
        meaning = meaning.section(',', 0, 0);
    return QString("%1 %2 %3").arg(kind).arg(index).arg(meaning);
}

QString wordValueText(int index, std::uint16_t raw)
{
    const auto *r = findRegister(quorvane::WordArea, index);
    if (!r)
        return QString::number(raw);
    // The signed access kinds reinterpret the 16 bits: 65286 becomes -250 and prints as "-25.0",
    // while an unsigned register would show "6528.6". An unmapped word is printed above as a plain
    // integer, since its unit is unknown.
    return tenthsText(isSigned(*r) ? int(std::int16_t(raw)) : int(raw));
}

std::optional<int> parseTenths(const QString &text)
{
    // Six whole digits at most keep the result within an int: 999999.9 becomes 9999999.
    static const QRegularExpression pattern("^([+-]?)([0-9]{1,6})(?:\\.([0-9]))?$");
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    int tenths = match.captured(2).toInt() * 10;
    if (!match.captured(3).isEmpty())
        tenths += match.captured(3).toInt();
    // The sign is applied last, so that the decimal counts in the same direction: "-2.5" is -(20 +
    // 5) = -25.
    return match.captured(1) == "-" ? -tenths : tenths;
}

QString tenthsText(int tenths)
{
    // The sign is handled apart from the digits because -5 / 10 is 0 in integer division and would
    // lose it; -5 prints as "-0.5".
    const int magnitude = tenths < 0 ? -tenths : tenths;
    return QString("%1%2.%3").arg(tenths < 0 ? "-" : "").arg(magnitude / 10).arg(magnitude % 10);
}

QString escaped(const QByteArray &bytes)
{
    QString out;
    for (const char ch : bytes) {
        // As unsigned, bytes from 128 up compare as large values and not as negative ones.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            // Everything outside printable ASCII becomes two hex digits, zero-padded: byte 7 gives
            // "\x07". The fixed width lets unescaped() tell where the escape ends.
            if (c < 32 || c > 126)
                out += QString("\\x%1").arg(c, 2, 16, QChar('0'));
            else
                out += QChar(c);
        }
    }
    return out;
}

QString hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QByteArray unescaped(const QString &text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // Steps onto the character behind the backslash; if there is none, the text ended too
        // early.
        if (++i == in.size())
            throw Fault{QString("'%1' ends in a lone backslash").arg(text)};
        switch (in[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            // `i` stands on the 'x', so the digits are at i + 1 and i + 2. The length test comes
            // first and keeps both reads inside the array.
            if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1]))
                || !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
                throw Fault{QString("'%1': \\x needs two hex digits").arg(text)};
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            // Skips the two digits; the loop's own increment then moves past the second one.
            // "\x41B" yields "A" and continues at "B".
            i += 2;
            break;
        }
        default:
            throw Fault{QString("'%1': unknown escape \\%2").arg(text, QChar(in[i]))};
        }
    }
    return out;
}

void addLineOptions(QCommandLineParser &parser)
{
    parser.addOption({"baud", "Baud rate (default 9600).", "rate", "9600"});
    parser.addOption({"parity", "none, even, odd, space or mark (default none).", "parity", "none"});
    parser.addOption({"data", "Data bits: 5 to 8 (default 8).", "bits", "8"});
    parser.addOption({"stop", "Stop bits: 1, 1.5 or 2 (default 1).", "bits", "1"});
}

// Expects a parser that went through addLineOptions(), whose defaults give 9600 baud, 8 data bits,
// no parity and 1 stop bit. A Fault partway leaves the settings before it already changed.
void applyLineOptions(const QCommandLineParser &parser, QSerialPort &port)
{
    bool ok = false;
    const int baud = parser.value("baud").toInt(&ok);
    if (!ok || baud <= 0)
        throw Fault{QString("bad --baud '%1': a positive number of bits per second").arg(parser.value("baud"))};
    port.setBaudRate(baud);

    const QString parity = parser.value("parity");
    if (parity == "none") port.setParity(QSerialPort::NoParity);
    else if (parity == "even") port.setParity(QSerialPort::EvenParity);
    else if (parity == "odd") port.setParity(QSerialPort::OddParity);
    else if (parity == "space") port.setParity(QSerialPort::SpaceParity);
    else if (parity == "mark") port.setParity(QSerialPort::MarkParity);
    else throw Fault{QString("bad --parity '%1': none, even, odd, space or mark").arg(parity)};

    const QString data = parser.value("data");
    if (data == "5") port.setDataBits(QSerialPort::Data5);
    else if (data == "6") port.setDataBits(QSerialPort::Data6);
    else if (data == "7") port.setDataBits(QSerialPort::Data7);
    else if (data == "8") port.setDataBits(QSerialPort::Data8);
    else throw Fault{QString("bad --data '%1': 5, 6, 7 or 8").arg(data)};

    const QString stop = parser.value("stop");
    if (stop == "1") port.setStopBits(QSerialPort::OneStop);
    else if (stop == "1.5") port.setStopBits(QSerialPort::OneAndHalfStop);
    else if (stop == "2") port.setStopBits(QSerialPort::TwoStop);
    else throw Fault{QString("bad --stop '%1': 1, 1.5 or 2").arg(stop)};

    port.setFlowControl(QSerialPort::NoFlowControl);
}

void openPort(QSerialPort &port, const QString &device)
{
    port.setPortName(device);
    if (port.open(QIODevice::ReadWrite))
        return;
    // Qt reports a port another program holds (its lock file, or exclusive mode) as a
    // permission error too.
    const QString reason = port.error() == QSerialPort::PermissionError
                               ? "busy or not permitted (" + port.errorString() + ")"
                               : port.errorString();
    throw Fault{QString("cannot open %1: %2").arg(device, reason)};
}

namespace {

// At file level because a signal handler receives no context pointer. Both ends are -1 while no
// StopSignals exists.
int stopPipe[2] = {-1, -1};

void onSignal(int signo)
{
    // The handler may interrupt code that is about to read errno, so the value is put back after
    // write(). write() is among the few calls allowed in a signal handler.
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop))
{
    // O_NONBLOCK serves both ends: the handler cannot hang on a full pipe, and the read loop below
    // stops when the pipe is empty instead of blocking the event loop.
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Fault{QString("cannot create the signal pipe: %1").arg(std::strerror(errno))};
    notifier_ = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char byte = 0;
        while (::read(stopPipe[0], &byte, 1) == 1)
            onStop_(byte);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, once the pipe and its notifier exist, so that the handler always has a valid
    // descriptor to write to.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // Undoes the setup in reverse: first the handlers, so nothing writes to a closed pipe, then
    // the notifier, which must not outlive the descriptor it watches.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    stopPipe[0] = stopPipe[1] = -1;
}

QString timeOfDay()
{
    return QTime::currentTime().toString("HH:mm:ss.zzz");
}

void printLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // stdout is fully buffered when it is a pipe, so without the flush a waiting program would see
    // the line late.
    std::fflush(stdout);
}

} // namespace tools
