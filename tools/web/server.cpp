// httplib.h first: on Windows it brings Winsock 2 before anything includes windows.h.
#include <httplib.h>

#include "server.h"

#include <cstdlib>

namespace web {

const char *const kTokenHeader = "X-Quorvane-Token";

namespace {

// A control request's body is one operation, as typed at --stdin.
const std::size_t kMaxBody = 1024;
// How long a control request waits for the main thread (a busy host answers in
// milliseconds; a stopping one not at all).
const int kControlWaitMs = 5000;

// One listening socket per address and port: another server, ours or not, already
// listening there makes ours fail to bind, rather than share the port with it.
void exclusiveAddress(socket_t sock)
{
    int yes = 1;
#ifdef _WIN32
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char *>(&yes), sizeof yes);
#else
    // A port left in TIME_WAIT by the last run may be taken again; a listening one not.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void *>(&yes), sizeof yes);
#endif
}


bool sameText(const std::string &given, const std::string &token)
{
    if (given.size() != token.size() || token.empty())
        return false;
    // Every byte compared, whatever differs first: the time tells nothing of the token.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>(given[i] ^ token[i]);
    return differ == 0;
}

void refuse(httplib::Response &res, int status, const std::string &why)
{
    res.status = status;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
}

} // namespace

bool isIpv4(const std::string &text)
{
    int parts = 0;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t end = text.find('.', i);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(i, end - i);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(part.c_str()) > 255)
            return false;
        ++parts;
        i = end + 1;
    }
    return parts == 4;
}

Server::Server(Store &store, ControlsQueue &controls, std::string page, std::string token)
    : store_(store), controls_(controls), page_(std::move(page)), token_(std::move(token)),
      http_(new httplib::Server)
{
    http_->set_socket_options(exclusiveAddress);
    http_->set_tcp_nodelay(true);
    http_->set_payload_max_length(kMaxBody);
    http_->set_read_timeout(5, 0);
    // An idle connection holds one of the server's threads: a page asks again within
    // 200 ms, and a client that sent bytes of no request is let go soon.
    http_->set_keep_alive_timeout(2);
    http_->set_write_timeout(5, 0);
    http_->set_default_headers({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"},
                                {"Referrer-Policy", "no-referrer"}});
    routes();
}

Server::~Server()
{
    stop();
}

bool Server::bind(const Address &address, std::string *why)
{
    if (!isIpv4(address.host)) {
        *why = "not an IPv4 address";
        return false;
    }
    if (address.port == 0) {
        port_ = http_->bind_to_any_port(address.host);
        if (port_ < 0)
            port_ = 0;
    } else if (http_->bind_to_port(address.host, address.port)) {
        port_ = address.port;
    }
    if (port_ == 0) {
        *why = "the port is in use, or the address is not one of this machine's";
        return false;
    }
    anyAddress_ = address.host == "0.0.0.0";
    const std::string port = std::to_string(port_);
    hosts_ = {address.host + ":" + port};
    if (address.host == "127.0.0.1" || anyAddress_)
        hosts_.push_back("localhost:" + port);
    if (port_ == 80) {
        hosts_.push_back(address.host);
        if (address.host == "127.0.0.1")
            hosts_.push_back("localhost");
    }
    return true;
}

bool Server::hostAllowed(const std::string &host) const
{
    for (const std::string &h : hosts_) {
        if (host == h)
            return true;
    }
    // Served on every address: any address of ours, by number. A name could be
    // anyone's.
    if (!anyAddress_)
        return false;
    const std::size_t colon = host.rfind(':');
    const std::string number = colon == std::string::npos ? host : host.substr(0, colon);
    const std::string port = colon == std::string::npos ? "80" : host.substr(colon + 1);
    return isIpv4(number) && port == std::to_string(port_);
}

void Server::routes()
{
    using httplib::Request;
    using httplib::Response;
    using Handled = httplib::Server::HandlerResponse;

    http_->set_pre_routing_handler([this](const Request &req, Response &res) {
        if (!hostAllowed(req.get_header_value("Host"))) {
            refuse(res, 421, "this server answers only to the address it serves (Host header)");
            return Handled::Handled;
        }
        const bool post = req.method == "POST";
        const bool get = req.method == "GET" || req.method == "HEAD";
        if (req.path == "/control" ? !post : (req.path == "/" || req.path == "/state") && !get) {
            refuse(res, 405, "method not allowed here");
            res.set_header("Allow", req.path == "/control" ? "POST" : "GET, HEAD");
            return Handled::Handled;
        }
        return Handled::Unhandled;
    });
    http_->set_error_handler(httplib::Server::HandlerWithResponse([](const Request &, Response &res) {
        if (!res.body.empty())
            return Handled::Unhandled;
        refuse(res, res.status, "refused: HTTP status " + std::to_string(res.status));
        return Handled::Handled;
    }));

    http_->Get("/", [this](const Request &, Response &res) {
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                       "connect-src 'self'; img-src 'self'; form-action 'none'; frame-ancestors 'none'");
        res.set_content(page_, "text/html; charset=utf-8");
    });
    // Browsers ask for it unbidden; the page has none.
    http_->Get("/favicon.ico", [](const Request &, Response &res) { res.status = 204; });
    http_->Get("/state", [this](const Request &req, Response &res) {
        const auto after = [&req](const char *name) {
            return req.has_param(name) ? std::strtoull(req.get_param_value(name).c_str(), nullptr, 10) : 0ULL;
        };
        res.set_content(store_.json(after("lines"), after("samples")), "application/json");
    });
    http_->Post("/control", [this](const Request &req, Response &res) {
        if (!sameText(req.get_header_value(kTokenHeader), token_))
            return refuse(res, 403, "refused: a control request carries this run's token (from the page)");
        const std::string operation = req.body;
        if (operation.empty() || operation.find_first_of("\r\n") != std::string::npos)
            return refuse(res, 400, "refused: the body is one operation on one line, as typed at --stdin");
        const Answer answer = controls_.run(operation, kControlWaitMs);
        res.set_content("{\"ok\":" + std::string(answer.ok ? "true" : "false") + ",\"text\":" +
                            jsonString(answer.text) + "}",
                        "application/json");
    });
}

void Server::start()
{
    thread_ = std::thread([this] { http_->listen_after_bind(); });
}

void Server::stop()
{
    controls_.close();
    http_->stop();
    if (thread_.joinable())
        thread_.join();
}

} // namespace web
