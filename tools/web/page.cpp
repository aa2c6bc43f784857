/*
 * Joins the store, the control queue and the HTTP server to the host's main thread. A timer calls
 * look(), which copies the registers and the unit's values into the store; a wake from the queue
 * drains it and passes each operation to control_. Serving starts in the constructor, before
 * watch() has supplied any registers, and look() returns early until then.
 */
#include "page.h"

#include "token.h"

#include "tools/words/messages.h"

#include <QStringList>

using tools::Fault;

namespace web {

// The page's HTML, embedded at build time (page_html.cpp, from page.html).
extern const char kPageHtml[];

namespace {

const char *const kTokenPlace = "@QUORVANE_TOKEN@";

std::string pageWithToken(const std::string &token)
{
    std::string page = kPageHtml;
    const std::string place = kTokenPlace;
    // The search resumes behind the inserted token, so the text just put in is not scanned again.
    for (std::size_t at = page.find(place); at != std::string::npos; at = page.find(place, at + token.size()))
        page.replace(at, place.size(), token);
    return page;
}

} // namespace

Address parseAddress(const QString &text)
{
    const QString bad = QString("bad --web '%1': [ADDRESS:]PORT, an IPv4 address and a port 0..65535 "
                                "(0: any free one)").arg(tools::quoted(text));
    Address address;
    QString port = text;
    const int colon = text.lastIndexOf(':');
    if (colon >= 0) {
        address.host = utf8(text.left(colon));
        port = text.mid(colon + 1);
        if (!isIpv4(address.host))
            throw Fault{bad};
    }
    bool ok = false;
    address.port = port.toInt(&ok);
    if (!ok || address.port < 0 || address.port > 65535 || port.startsWith('+') || port.startsWith('-'))
        throw Fault{bad};
    return address;
}

Page::Page(const Address &address, std::function<Answer(const QString &)> control)
    : address_(address), control_(std::move(control)), wake_([this] {
          controls_.drain([this](const std::string &op) { return control_(QString::fromUtf8(op.c_str())); });
      }),
      looks_([this] {
          if (guard_)
              guard_([this] { look(); });
          else
              look();
      })
{
    // Set before the server starts, because run() reads wake on a server thread without the lock.
    controls_.wake = [this] { wake_.post(); };
    // The same token goes into the page and to the server, which compares the one a control
    // request sends with its own.
    const std::string token = makeToken();
    server_.reset(new Server(store_, controls_, pageWithToken(token), token));
    std::string why;
    if (!server_->bind(address_, &why))
        throw Fault{QString("cannot serve the page on %1:%2: %3")
                        .arg(QString::fromStdString(address_.host)).arg(address_.port)
                        .arg(QString::fromStdString(why))};
    // With port 0 the real port is known only after binding; url() and exposureNote() need that
    // one.
    address_.port = server_->port();
    server_->start();
}

Page::~Page()
{
    // Stopped while the store and the queue it refers to still exist. stop() closes the queue
    // first, which releases requests waiting in run(), and only then joins the thread.
    server_->stop();
}

QString Page::url() const
{
    // Served on every address: this machine's own is one of them.
    const std::string host = address_.host == "0.0.0.0" ? "127.0.0.1" : address_.host;
    return QString("http://%1:%2/").arg(QString::fromStdString(host)).arg(address_.port);
}

QString Page::exposureNote() const
{
    return QString("note: the page is served on %1:%2: anyone who can reach that address can drive the unit")
        .arg(QString::fromStdString(address_.host)).arg(address_.port);
}

void Page::line(LineKind kind, const QString &text)
{
    store_.addLine(kind, utf8(text));
}

void Page::watch(const tools::Registers &regs, std::function<UnitView()> unit, std::function<void()> before,
                 std::function<QString()> status)
{
    status_ = std::move(status);
    // Only the address is kept: the registers must outlive the looks.
    regs_ = &regs;
    unit_ = std::move(unit);
    before_ = std::move(before);
    // Fills the store at once instead of waiting for the first tick.
    look();
    looks_.start(kLookMs, true);
}

void Page::look()
{
    if (!regs_)
        return;
    if (before_)
        before_();
    const tools::Registers &regs = *regs_;
    store_.setRegisters(regs);
    if (status_)
        store_.setStatus(utf8(status_()));
    if (!unit_) {
        store_.setUnitState(std::string(), false);
        return;
    }
    const UnitView unit = unit_();
    store_.setUnitState(utf8(unit.state), true);
    Sample s;
    s.time = unit.time;
    // A word holds tenths. Raw 65486 read as signed is -50 and gives -5.0; read as unsigned it
    // gives 6548.6, hence the flag for the temperatures.
    const auto tenths = [&regs](int word, bool isSigned) {
        const quint16 raw = regs.words[std::size_t(word)];
        return (isSigned ? double(qint16(raw)) : double(raw)) / 10;
    };
    s.values[Rtv1Temperature] = tenths(quorvane::kRtv1TemperatureWord, true);
    s.values[Rti1Temperature] = tenths(quorvane::kRti1TemperatureWord, true);
    s.values[SetValue] = tenths(quorvane::kRts1TemperatureWord, true);
    s.values[Flow] = tenths(quorvane::kRfv1FlowWord, false);
    s.values[Pressure] = tenths(quorvane::kRpv1PressureWord, false);
    for (int i = 0; i < 6; ++i)
        s.alarms |= std::uint8_t((regs.bits[std::size_t(quorvane::kAlarmBits[i])] != 0) << i);
    store_.addSample(s);
}

} // namespace web
