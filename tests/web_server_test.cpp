// The page's server as the browser meets it, over a real socket on a port of its own:
// the Host rule, the token, the methods, requests the library cannot parse; and the
// store's rings. The control requests run on the thread that made the page, as the
// host's main thread runs them.
#include "tools/web/page.h"
#include "tools/words/messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace {

// Built on the first call and shared by all later ones, as a process may hold only one application
// object. It keeps references to argc and argv rather than copies, so these are static too and
// live as long as it does.
QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "web_server_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// One request as bytes, the whole answer back: each request asks the server to close
// after it, or is one it closes after.
std::string exchange(int port, const std::string &request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close(fd);
        return "connect failed";
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // A server that refuses early may close while bytes are still being sent; without
        // MSG_NOSIGNAL that would raise SIGPIPE and end the whole test program. A failed send only
        // stops the sending: whatever answer has arrived is still read below.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    // Not shut for writing: the server takes a half-closed connection for a gone one.
    timeval deadline{10, 0};
    // A server that never closes would block recv for good. After ten seconds without data it
    // returns -1 instead, the loop ends as it does at a close, and the test judges what came so
    // far.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, std::size_t(n));
    close(fd);
    return answer;
}

int status(const std::string &answer)
{
    // The prefix is 9 characters, so for "HTTP/1.1 421 ..." atoi starts at the 4 and stops at the
    // space, giving 421. An empty answer or "connect failed" gives -1, which equals no expected
    // status.
    return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(answer.c_str() + 9) : -1;
}

std::string body(const std::string &answer)
{
    // The first blank line ends the headers; the 4 skips its two line ends. An answer without one
    // has an empty body.
    const std::size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// The request runs on a thread of its own while this thread's event loop runs the
// page's controls, as the host's does.
std::string served(int port, const std::string &request)
{
    // Calling get() at once would block this thread, and a control request would wait for a
    // callback that only this thread's event loop can run. Waiting in slices of 5 ms lets events
    // through in between. The references captured here stay valid because get() returns before
    // this function does.
    auto answer = std::async(std::launch::async, [&] { return exchange(port, request); });
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        app().processEvents();
    return answer.get();
}

class WebServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application has to exist before the page, whose controls arrive through its event
        // loop. The thread is noted before the callback that compares against it can run.
        app();
        mainThread_ = std::this_thread::get_id();
        page_.reset(new web::Page(web::Address{}, [this](const QString &op) {
            // Once false it stays false, so one call on a wrong thread is not hidden by later
            // calls on the right one.
            ranOnMain_ = ranOnMain_ && std::this_thread::get_id() == mainThread_;
            operations_ << op;
            return web::Answer{op != "refuse me", "done: " + std::string(op.toUtf8().constData())};
        }));
        // The port is known only once the page is up, so it is read back from its url; host_ then
        // holds the exact Host value that get and post send by default.
        port_ = QUrlPort(page_->url());
        host_ = "127.0.0.1:" + std::to_string(port_);
        const std::string page = body(served(port_, get("/")));
        // The searched text is 15 characters long with its opening quote, so the token starts at +
        // 15. If it is missing, the fatal assertion keeps the test body from running with an empty
        // token_.
        const std::size_t at = page.find("const TOKEN = \"");
        ASSERT_NE(at, std::string::npos) << page_->url().toStdString() << "\n" << served(port_, get("/"));
        token_ = page.substr(at + 15, 32);
    }

    static int QUrlPort(const QString &url) { return url.section(':', 2).section('/', 0, 0).toInt(); }

    std::string get(const std::string &path, const std::string &host = std::string()) const
    {
        return "GET " + path + " HTTP/1.1\r\nHost: " + (host.empty() ? host_ : host) + "\r\nConnection: close\r\n\r\n";
    }
    // An empty token leaves the header out altogether, which is a different case from sending a
    // wrong one. An empty host stands for the page's own.
    std::string post(const std::string &text, const std::string &token, const std::string &host = std::string()) const
    {
        std::string request = "POST /control HTTP/1.1\r\nHost: " + (host.empty() ? host_ : host) +
                              "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " +
                              std::to_string(text.size()) + "\r\n";
        if (!token.empty())
            request += std::string(web::kTokenHeader) + ": " + token + "\r\n";
        return request + "\r\n" + text;
    }

    std::unique_ptr<web::Page> page_;
    int port_ = 0;
    std::string host_, token_;
    std::thread::id mainThread_;
    // Starts true, so it proves something only together with operations_, which shows that the
    // callback ran.
    bool ranOnMain_ = true;
    QStringList operations_;
};

TEST_F(WebServer, TheTokenIsThisRunsAndLooksRandom)
{
    EXPECT_EQ(token_.size(), 32u);
    EXPECT_EQ(token_.find_first_not_of("0123456789abcdef"), std::string::npos) << token_;
    web::Page other(web::Address{}, [](const QString &) { return web::Answer{}; });
    // The request must name the other page's port as its Host. With the fixture's port it could be
    // refused, and token_ would then be absent for the wrong reason.
    const std::string page = body(served(QUrlPort(other.url()), get("/", "127.0.0.1:" + std::to_string(QUrlPort(other.url())))));
    EXPECT_EQ(page.find(token_), std::string::npos) << "two runs share a token";
}

TEST_F(WebServer, ControlWithTheTokenRunsOnTheMainThread)
{
    const std::string answer = served(port_, post("gate closed", token_));
    EXPECT_EQ(status(answer), 200) << answer;
    EXPECT_EQ(body(answer), "{\"ok\":true,\"text\":\"done: gate closed\"}");
    // A refusal by the callback itself travels as "ok":false in the JSON body, with the callback's
    // text beside it.
    const std::string refused = served(port_, post("refuse me", token_));
    EXPECT_EQ(body(refused), "{\"ok\":false,\"text\":\"done: refuse me\"}");
    EXPECT_EQ(operations_, QStringList() << "gate closed" << "refuse me");
    EXPECT_TRUE(ranOnMain_);
}

// Each refused without running anything; the server serves on after each.
struct Refusal {
    const char *name;
    // Called only when its case runs. The lambdas hold references to the test's locals, so the
    // table must not outlive the test body.
    std::function<std::string()> request;
    int status;
};

TEST_F(WebServer, RefusesWhatItMust)
{
    // A neighbouring port that stays in range: 8080 gives 8081, and 65535 wraps to 1 instead of
    // 65536.
    const std::string other = "127.0.0.1:" + std::to_string(port_ == 65535 ? 1 : port_ + 1);
    // Right in length and alphabet, so only its value can be the reason for the refusal.
    const std::string wrongToken(32, 'a');
    const std::string &tok = token_;
    // Each case is wrong in one respect where it can be: the control requests with a foreign Host
    // carry the right token, so their 421 comes from the Host alone. The token cut to 31
    // characters would pass a comparison of prefixes. The raw requests carry no Connection header
    // and rely on the server closing by itself.
    const Refusal cases[] = {
        {"no token", [&] { return post("gate closed", ""); }, 403},
        {"another token", [&] { return post("gate closed", wrongToken); }, 403},
        {"the token cut short", [&] { return post("gate closed", tok.substr(0, 31)); }, 403},
        {"a name rebound to us", [&] { return post("gate closed", tok, "quorvane.example:80"); }, 421},
        {"our address, another port", [&] { return post("gate closed", tok, other); }, 421},
        {"a page read through a rebound name", [&] { return get("/", "attacker.example"); }, 421},
        {"state through a rebound name", [&] { return get("/state", "attacker.example:8080"); }, 421},
        {"no Host at all", [] { return std::string("GET / HTTP/1.0\r\n\r\n"); }, 421},
        {"control by GET", [&] { return get("/control?op=gate+closed"); }, 405},
        {"PUT", [&] { return "PUT / HTTP/1.1\r\nHost: " + host_ + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"; }, 405},
        {"two operations in one", [&] { return post("gate open\ngate closed", tok); }, 400},
        {"an empty operation", [&] { return post("", tok); }, 400},
        {"a body past the limit", [&] { return post(std::string(5000, 'x'), tok); }, 413},
        {"not HTTP", [] { return std::string("HELLO THERE\r\n\r\n"); }, 400},
        {"a request line of garbage bytes", [] { return std::string("\x01\x02\xff GET\r\n\r\n"); }, 400},
        {"an unknown path", [&] { return get("/etc/passwd"); }, 404},
    };
    for (const Refusal &c : cases) {
        const std::string answer = served(port_, c.request());
        EXPECT_EQ(status(answer), c.status) << c.name << ":\n" << answer;
        // With such a header a browser could let a page of another origin read the answer.
        EXPECT_EQ(answer.find("Access-Control-Allow"), std::string::npos) << c.name;
        EXPECT_EQ(status(served(port_, get("/state"))), 200) << "after " << c.name;
    }
    // Checked once for all the cases, since the fixture's page and its list are new for each test.
    EXPECT_TRUE(operations_.isEmpty()) << operations_.join(", ").toStdString();
}

TEST_F(WebServer, ThePageFetchesNothingFromElsewhere)
{
    const std::string answer = served(port_, get("/"));
    EXPECT_EQ(status(answer), 200);
    EXPECT_NE(answer.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
    const std::string page = body(answer);
    // The search covers the whole page text, so even a plain link or a script comment with a full
    // address fails it, and src=" also catches relative sources.
    for (const char *outside : {"http://", "https://", "//cdn", "src=\""})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

TEST_F(WebServer, APortInUseIsRefused)
{
    try {
        // The constructor must throw; if it returns, FAIL ends the test.
        web::Page second(web::Address{"127.0.0.1", port_}, [](const QString &) { return web::Answer{}; });
        FAIL() << "a second page bound the port in use";
    } catch (const tools::Fault &fault) {
        EXPECT_EQ(fault.status, 2);
        // Only the start is compared, as the reason after the last colon may differ between
        // systems.
        EXPECT_TRUE(fault.message.startsWith(QString("cannot serve the page on 127.0.0.1:%1: ").arg(port_)))
            << fault.message.toStdString();
    }
    // The failed second page must not have disturbed the first.
    EXPECT_EQ(status(served(port_, get("/state"))), 200);
}

TEST(WebAddress, ParsesAndRefuses)
{
    const struct {
        const char *text;
        const char *host;  // nullptr: refused
        int port;
    } cases[] = {
        {"8080", "127.0.0.1", 8080}, {"0", "127.0.0.1", 0}, {"0.0.0.0:80", "0.0.0.0", 80},
        {"192.168.1.20:65535", "192.168.1.20", 65535}, {"65536", nullptr, 0}, {"-1", nullptr, 0},
        {"+80", nullptr, 0}, {"localhost:80", nullptr, 0}, {"1.2.3:80", nullptr, 0}, {"1.2.3.256:80", nullptr, 0},
        {":80", nullptr, 0}, {"", nullptr, 0}, {"80:", nullptr, 0}, {"[::1]:80", nullptr, 0},
    };
    for (const auto &c : cases) {
        try {
            const web::Address a = web::parseAddress(c.text);
            // The assertion returns from the test without throwing, so the catch below sees only
            // the parser's faults. It also keeps a null host from reaching the comparison after
            // it.
            ASSERT_NE(c.host, nullptr) << c.text << " taken";
            EXPECT_EQ(a.host, c.host) << c.text;
            EXPECT_EQ(a.port, c.port) << c.text;
        } catch (const tools::Fault &fault) {
            // Reaching this point is right only for the rows with a null host.
            EXPECT_EQ(c.host, nullptr) << c.text << ": " << fault.message.toStdString();
            EXPECT_TRUE(fault.message.startsWith("bad --web")) << fault.message.toStdString();
        }
    }
}

TEST(WebStore, TheRingsStayBounded)
{
    web::Store store;
    for (int i = 0; i < 20000; ++i)
        store.addLine(web::LineKind::Exchange, "line " + std::to_string(i));
    EXPECT_EQ(store.lineCount(), web::kMaxLines);
    // An hour of the unit's time in steps of 0.1 s: ten minutes kept, at the spacing.
    web::Sample s;
    // The last time is 3600.0, so a window of 600 s starts at 3000.0: that sample stays and 2999.5
    // is gone.
    for (int step = 0; step <= 36000; ++step) {
        s.time = step * 0.1;
        store.addSample(s);
    }
    EXPECT_LE(store.sampleCount(), web::kMaxSamples);
    // The lower bound catches thinning that drops too much, which the upper bound alone would let
    // pass.
    EXPECT_GE(store.sampleCount(), std::size_t(web::kHistorySeconds / web::kSampleSpacing) - 1);
    const std::string all = store.json(0, 0);
    EXPECT_EQ(all.find("[2999.5,"), std::string::npos) << "a sample older than ten minutes is kept";
    EXPECT_NE(all.find("[3000.0,"), std::string::npos);
    EXPECT_NE(all.find("[3600.0,"), std::string::npos);
    EXPECT_EQ(all.find("\"line 19599\""), std::string::npos);
    EXPECT_NE(all.find("\"line 19600\""), std::string::npos);
    // Steps far apart (a high --speed): each kept, the window still ten minutes.
    web::Store fast;
    // The last time is 99 * 250 = 24750, so the window starts at 24150: 24000 falls out and 24250
    // stays.
    for (int step = 0; step < 100; ++step) {
        s.time = step * 250.0;
        fast.addSample(s);
    }
    EXPECT_EQ(fast.json(0, 0).find("[24000.0,"), std::string::npos);
    EXPECT_NE(fast.json(0, 0).find("[24250.0,"), std::string::npos);
}

TEST(WebStore, ThePageGetsWhatItHasNotSeen)
{
    web::Store store;
    store.addLine(web::LineKind::Exchange, "first");
    store.addLine(web::LineKind::Silence, "second \"quoted\"\r\n");
    const std::string later = store.json(1, 0);
    EXPECT_EQ(later.find("first"), std::string::npos);
    EXPECT_NE(later.find("[2,\"silence\",\"second \\\"quoted\\\"\\u000d\\u000a\"]"), std::string::npos) << later;
    EXPECT_NE(later.find("\"lineSeq\":2"), std::string::npos);
    tools::Registers regs;
    // The word holds 65283, the two's complement of -253; read as signed tenths it must show as
    // -25.3.
    regs.words[quorvane::kRtv1TemperatureWord] = quint16(-253);
    regs.bits[quorvane::kGateBit] = 1;
    store.setRegisters(regs);
    // Both lines count as seen here, yet the register values still come: they do not depend on the
    // line number.
    const std::string json = store.json(2, 0);
    EXPECT_NE(json.find("[\"rtv1_temperature\",\"word 2 RTV1 temperature\",\"-25.3\"]"), std::string::npos) << json;
    EXPECT_NE(json.find("[\"gate\",\"bit 100 responder gate\",\"1\"]"), std::string::npos) << json;
}

} // namespace
