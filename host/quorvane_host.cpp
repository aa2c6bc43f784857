// quorvane-host: stands in for the host application. It loads a Quorvane library by
// path, owns the settings record and the register areas, and runs the host's loop on a
// serial line (a real port, or a pseudo-terminal it creates): gather the received
// bytes, hand them to DataCom after each read, send what ComCommunication returns.

#include "tool_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPort>
#include <QSettings>
#include <QSocketNotifier>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

using namespace quorvane;
using tools::Fault;

namespace {

// The host's areas: more than the driver needs (kMinBitCount, kMinWordCount).
const int kBitCount = 256;
const int kWordCount = 64;
// A buffer this long without a frame end is noise: the longest request is 12 bytes.
const int kMaxGathered = 64;

static_assert(kBitCount >= kMinBitCount && kWordCount >= kMinWordCount, "areas too small");

struct Registers {
    std::array<quint8, kBitCount> bits{};
    std::array<quint16, kWordCount> words{};
};

int parseInteger(const QString &text, int low, int high, const QString &what)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Fault{QString("%1 '%2' is not a whole number").arg(what, text)};
    if (value < low || value > high)
        throw Fault{QString("%1 %2 out of range %3..%4").arg(what, text).arg(low).arg(high)};
    return value;
}

// One preset "N=V" or "name=V" in `area`. A numeric index takes the raw register value;
// a register name takes the value in the unit its reply names (tenths are stored).
// Returns the register's label and its new value as text.
QString setPreset(Registers &regs, RegisterArea area, const QString &preset)
{
    const QString kind = area == BitArea ? "bit" : "word";
    const int eq = preset.indexOf('=');
    if (eq <= 0)
        throw Fault{QString("%1 preset '%2' is not N=VALUE or NAME=VALUE").arg(kind, preset)};
    const QString key = preset.left(eq).trimmed();
    const QString valueText = preset.mid(eq + 1).trimmed();

    int index = -1;
    bool inUnit = false;
    bool numeric = false;
    key.toLongLong(&numeric);
    if (numeric) {
        index = parseInteger(key, 0, (area == BitArea ? kBitCount : kWordCount) - 1, kind + " index");
    } else {
        const RegisterInfo *r = tools::findRegister(key);
        if (!r)
            throw Fault{QString("no register named '%1'").arg(key)};
        if (r->area != area)
            throw Fault{QString("'%1' is a %2 register, not a %3")
                            .arg(key, r->area == BitArea ? "bit" : "word", kind)};
        index = r->index;
        inUnit = true;
    }

    if (area == BitArea) {
        regs.bits[index] = quint8(parseInteger(valueText, 0, 255, "bit value"));
        return QString("%1 = %2").arg(tools::registerLabel(area, index)).arg(regs.bits[index]);
    }
    if (inUnit) {
        const RegisterInfo &r = *tools::findRegister(area, index);
        const auto tenths = tools::parseTenths(valueText);
        if (!tenths)
            throw Fault{QString("value '%1' for %2 is not a number with at most one decimal")
                            .arg(valueText, key)};
        const int low = tools::isSigned(r) ? -32768 : 0, high = tools::isSigned(r) ? 32767 : 65535;
        if (*tenths < low || *tenths > high)
            throw Fault{QString("value %1 for %2 out of range %3..%4")
                            .arg(valueText, key, tools::tenthsText(low), tools::tenthsText(high))};
        regs.words[index] = quint16(*tenths);
    } else {
        regs.words[index] = quint16(parseInteger(valueText, -32768, 65535, "word value"));
    }
    return QString("%1 = %2").arg(tools::registerLabel(area, index),
                                  tools::wordValueText(index, regs.words[index]));
}

QString setGate(Registers &regs, const QString &state)
{
    if (state == "open")
        regs.bits[kGateBit] = 1;
    else if (state == "closed")
        regs.bits[kGateBit] = 0;
    else
        throw Fault{QString("gate '%1': open or closed").arg(state)};
    return QString("%1 = %2").arg(tools::registerLabel(BitArea, kGateBit)).arg(regs.bits[kGateBit]);
}

// [bits] and [words] sections whose keys are register names.
void loadPresetFile(Registers &regs, const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        throw Fault{QString("cannot read preset file %1").arg(path)};
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw Fault{QString("%1 is not a readable INI file").arg(path)};
    for (const QString &key : ini.childKeys())
        throw Fault{QString("%1: key '%2' outside [bits] and [words]").arg(path, key)};
    for (const QString &group : ini.childGroups()) {
        if (group != "bits" && group != "words")
            throw Fault{QString("%1: unknown section [%2]; use [bits] and [words]").arg(path, group)};
        const RegisterArea area = group == "bits" ? BitArea : WordArea;
        ini.beginGroup(group);
        for (const QString &sub : ini.childGroups())
            throw Fault{QString("%1: unknown register '%2/...' in [%3]").arg(path, sub, group)};
        for (const QString &key : ini.childKeys()) {
            const QVariant value = ini.value(key);
            if (!tools::findRegister(key))
                throw Fault{QString("%1: unknown register '%2' in [%3]").arg(path, key, group)};
            if (value.type() != QVariant::String)
                throw Fault{QString("%1: value of '%2' is not a single number").arg(path, key)};
            try {
                setPreset(regs, area, key + "=" + value.toString());
            } catch (const Fault &fault) {
                throw Fault{QString("%1: %2").arg(path, fault.message)};
            }
        }
        ini.endGroup();
    }
}

// The serial line the host owns: readable bytes in, reply bytes out.
class Line {
public:
    virtual ~Line() = default;
    virtual QByteArray read() = 0;
    virtual void write(const QByteArray &bytes) = 0;
    virtual QString name() const = 0;

    std::function<void()> onReadable;
    std::function<void(const QString &)> onLost;
};

class SerialLine : public Line {
public:
    SerialLine(const QString &device, const QCommandLineParser &options) : device_(device)
    {
        tools::applyLineOptions(options, port_);
        tools::openPort(port_, device);
        port_.clear();
        QObject::connect(&port_, &QSerialPort::readyRead, [this] { onReadable(); });
        QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) {
            if (e == QSerialPort::ResourceError && onLost)
                onLost(port_.errorString());
        });
    }

    QByteArray read() override { return port_.readAll(); }
    void write(const QByteArray &bytes) override
    {
        port_.write(bytes);
        port_.flush();
    }
    QString name() const override { return device_; }

private:
    const QString device_;
    QSerialPort port_;
};

// A pseudo-terminal pair made here: the host reads and writes the controlling side,
// the master opens the terminal side by its path. The host keeps its own descriptor on
// the terminal side, in raw mode, so the line neither hangs up between two masters nor
// echoes or translates a byte.
class PtyLine : public Line {
public:
    PtyLine()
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
        notifier_ = std::make_unique<QSocketNotifier>(control_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onReadable(); });
    }

    ~PtyLine() override
    {
        notifier_.reset();
        if (terminal_ >= 0)
            ::close(terminal_);
        if (control_ >= 0)
            ::close(control_);
    }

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
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                notifier_->setEnabled(false);
                if (onLost)
                    onLost(QString::fromLocal8Bit(std::strerror(errno)));
            }
            return bytes;
        }
    }

    void write(const QByteArray &bytes) override
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(control_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                std::fprintf(stderr, "quorvane-host: %s: reply cut after %lld bytes: %s\n",
                             qPrintable(path_), static_cast<long long>(done), std::strerror(errno));
                return;
            }
            done += n;
        }
    }

    QString name() const override { return path_; }

private:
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
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Registered with the driver, which stores it and must never call it.
void unexpectedCallback()
{
    std::fputs("quorvane-host: the driver called the host's callback\n", stderr);
}

struct Settings {
    bool quiet = false;
    bool hex = false;
    bool keepMarks = false;
};

// The host's side of the link: set-up in the host's order, then one exchange per frame.
class Host {
public:
    Host(tools::DriverLibrary &lib, Registers &regs, Line &line, Settings settings)
        : lib_(lib), regs_(regs), line_(line), settings_(settings)
    {
        lib_.SetComInfo(&comInfo_);
        lib_.RegistCallBackFuncIntf(reinterpret_cast<void *>(&unexpectedCallback), this);
        lib_.FlashLocalRegister(regs_.bits.data(), regs_.words.data(), kWordCount);
        line_.onReadable = [this] { received(); };
    }

    // Control lines from stdin: "word N=V", "bit N=V", "gate open|closed".
    void control(const QString &text)
    {
        const QString command = text.section(' ', 0, 0);
        const QString argument = text.section(' ', 1).trimmed();
        try {
            QString what;
            if (command == "word")
                what = setPreset(regs_, WordArea, argument);
            else if (command == "bit")
                what = setPreset(regs_, BitArea, argument);
            else if (command == "gate")
                what = setGate(regs_, argument);
            else
                throw Fault{"use 'word N=V', 'bit N=V' or 'gate open|closed'"};
            tools::printLine(QString("%1  set %2").arg(tools::timeOfDay(), what));
        } catch (const Fault &fault) {
            std::fprintf(stderr, "quorvane-host: ignored '%s': %s\n", qPrintable(text),
                         qPrintable(fault.message));
        }
    }

    void printSummary() const
    {
        tools::printLine(QString("stopped after %1 frames (%2 answered, %3 silent), %4 dropped buffers")
                             .arg(frames_).arg(answered_).arg(frames_ - answered_).arg(dropped_));
        for (const auto &w : written_) {
            const auto area = RegisterArea(w.first.first);
            QString line = "written: " + tools::registerLabel(area, w.first.second);
            if (area == WordArea)
                line += " = " + tools::wordValueText(w.first.second, quint16(w.second.last));
            else if (w.second.last != 1)
                line += QString(" = %1").arg(w.second.last);
            tools::printLine(line + QString(" (%1 time%2)").arg(w.second.count).arg(w.second.count > 1 ? "s" : ""));
        }
    }

private:
    void received()
    {
        const QByteArray arrived = line_.read();
        if (arrived.isEmpty())
            return;
        gathered_.append(arrived);

        const Registers before = regs_;
        const void *result = lib_.DataCom(&gathered_, gathered_.size());
        const bool done = tools::frameDone(result) == 1;
        const auto *frame = static_cast<const FrameRecord *>(lib_.ComCommunication());
        QByteArray reply;
        if (frame) {
            reply = frame->data.left(qBound(0, frame->length, frame->data.size()));
            line_.write(reply);
        }
        noteWrites(before);

        if (done || frame) {
            ++frames_;
            answered_ += frame ? 1 : 0;
            report(frame ? &reply : nullptr, QString());
        } else if (gathered_.size() > kMaxGathered) {
            ++dropped_;
            report(nullptr, QString("dropped: %1 bytes without a frame end").arg(gathered_.size()));
        }
    }

    void noteWrites(const Registers &before)
    {
        for (int i = 0; i < kBitCount; ++i) {
            if (regs_.bits[i] != before.bits[i])
                writes_[{BitArea, i}] = regs_.bits[i];
        }
        for (int i = 0; i < kWordCount; ++i) {
            if (regs_.words[i] != before.words[i])
                writes_[{WordArea, i}] = regs_.words[i];
        }
    }

    QString bytesText(const QByteArray &bytes) const
    {
        return settings_.hex ? tools::hexBytes(bytes) : '"' + tools::escaped(bytes) + '"';
    }

    // One line for the exchange; then the marks and requests are taken, as a host whose
    // logic acts on them would, so that the next frame shows its own writes.
    void report(const QByteArray *reply, const QString &dropped)
    {
        QStringList writes;
        for (const auto &w : writes_) {
            const auto area = RegisterArea(w.first.first);
            const int index = w.first.second;
            QString text = tools::registerLabel(area, index);
            if (area == WordArea)
                text += " = " + tools::wordValueText(index, quint16(w.second));
            else if (w.second != 1)
                text += QString(" = %1").arg(w.second);
            writes << text;
            Count &c = written_[w.first];
            ++c.count;
            c.last = w.second;
        }
        if (!settings_.quiet) {
            QString text = tools::timeOfDay() + "  " + bytesText(gathered_) + " ";
            text += !dropped.isEmpty() ? dropped : reply ? "-> " + bytesText(*reply) : QString("-> no reply");
            if (!writes.isEmpty())
                text += "  " + writes.join(", ");
            tools::printLine(text);
        }
        if (!settings_.keepMarks) {
            for (const auto &r : kRegisterMap) {
                if (r.access == SetToOneAccess)
                    regs_.bits[r.index] = 0;
            }
        }
        writes_.clear();
        gathered_.clear();
    }

    struct Count {
        int count = 0;
        int last = 0;
    };

    tools::DriverLibrary &lib_;
    Registers &regs_;
    Line &line_;
    const Settings settings_;
    ComInfo comInfo_{};
    QByteArray gathered_;
    std::map<std::pair<int, int>, int> writes_;  // (area, index) -> value, this frame
    std::map<std::pair<int, int>, Count> written_;  // over the run
    int frames_ = 0;
    int answered_ = 0;
    int dropped_ = 0;
};

// Reads control lines from stdin without blocking the loop; end of input just stops it.
class ControlInput {
public:
    explicit ControlInput(Host &host) : host_(host), notifier_(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readable(); });
    }

private:
    void readable()
    {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            if (n == 0 || errno != EINTR)
                notifier_.setEnabled(false);
            return;
        }
        pending_.append(chunk, int(n));
        int end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString text = QString::fromUtf8(pending_.left(end)).trimmed();
            pending_.remove(0, end + 1);
            if (!text.isEmpty())
                host_.control(text);
        }
    }

    Host &host_;
    QSocketNotifier notifier_;
    QByteArray pending_;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quorvane-host");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Stands in for the host application: runs a Quorvane library on a serial line.");
    parser.addHelpOption();
    parser.addOption({"port", "Serial device to serve, e.g. /dev/ttyUSB0.", "device"});
    parser.addOption({"pty", "Create a pseudo-terminal and print the path a master should open."});
    tools::addLineOptions(parser);
    parser.addOption({"library", "Quorvane library to load (default: the one built beside this program).", "path"});
    parser.addOption({"word", "Preset a word: index=raw value, or name=value in its unit. Repeatable.", "N=V"});
    parser.addOption({"bit", "Preset a bit: index=value or name=value. Repeatable.", "N=V"});
    parser.addOption({"gate", "Responder gate (bit 100): open (default) or closed.", "state"});
    parser.addOption({"preset", "INI file of presets: [bits] and [words] keyed by register name.", "file"});
    parser.addOption({"stdin", "Read register changes from standard input while running."});
    parser.addOption({"keep-marks", "Leave the marks and requests set (default: cleared after each frame)."});
    parser.addOption({"quiet", "Print no line per exchange."});
    parser.addOption({"hex", "Print requests and replies as hex bytes."});

    auto fail = [](const QString &message) {
        std::fprintf(stderr, "quorvane-host: %s\n", qPrintable(message));
        return 2;
    };

    try {
        if (!parser.parse(QCoreApplication::arguments()))
            return fail(parser.errorText());
        if (parser.isSet("help"))
            parser.showHelp(0);
        if (!parser.positionalArguments().isEmpty())
            return fail(QString("unexpected argument '%1'").arg(parser.positionalArguments().first()));
        if (parser.isSet("port") == parser.isSet("pty"))
            return fail("give either --port DEVICE or --pty");

        Registers regs;
        regs.bits[kGateBit] = 1;
        if (parser.isSet("preset"))
            loadPresetFile(regs, parser.value("preset"));
        for (const QString &preset : parser.values("word")) {
            try {
                setPreset(regs, WordArea, preset);
            } catch (const Fault &fault) {
                throw Fault{QString("--word %1: %2").arg(preset, fault.message)};
            }
        }
        for (const QString &preset : parser.values("bit")) {
            try {
                setPreset(regs, BitArea, preset);
            } catch (const Fault &fault) {
                throw Fault{QString("--bit %1: %2").arg(preset, fault.message)};
            }
        }
        if (parser.isSet("gate")) {
            try {
                setGate(regs, parser.value("gate"));
            } catch (const Fault &fault) {
                throw Fault{"--" + fault.message};
            }
        }

        tools::DriverLibrary lib(tools::libraryPath(parser.value("library")));

        std::unique_ptr<Line> line;
        if (parser.isSet("pty"))
            line = std::make_unique<PtyLine>();
        else
            line = std::make_unique<SerialLine>(parser.value("port"), parser);

        Settings settings;
        settings.quiet = parser.isSet("quiet");
        settings.hex = parser.isSet("hex");
        settings.keepMarks = parser.isSet("keep-marks");
        Host host(lib, regs, *line, settings);
        std::unique_ptr<ControlInput> control;
        if (parser.isSet("stdin"))
            control = std::make_unique<ControlInput>(host);

        int status = 0;
        line->onLost = [&](const QString &reason) {
            std::fprintf(stderr, "quorvane-host: lost %s: %s\n", qPrintable(line->name()), qPrintable(reason));
            status = 1;
            app.quit();
        };
        tools::StopSignals stop([&](int) { app.quit(); });

        tools::printLine("library " + lib.path());
        tools::printLine("listening on " + line->name());
        app.exec();
        host.printSummary();
        return status;
    } catch (const Fault &fault) {
        return fail(fault.message);
    }
}
