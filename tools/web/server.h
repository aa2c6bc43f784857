// The page's HTTP server: cpp-httplib on threads of its own. It answers from the
// store and hands control requests to the main thread through the queue; it never
// touches the host's state itself.
//
// Its rules: every request names the address served in its Host header (421 if not:
// a page from elsewhere that a DNS name was pointed at us cannot read or drive the
// unit); a request that changes anything is a POST carrying this run's token; no
// cross-origin grants are ever sent; what the library cannot parse gets its 400.
#pragma once

#include "controls_queue.h"
#include "store.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace web {

// Where the page is served: an IPv4 address and a port (0: any free one).
struct Address {
    std::string host = "127.0.0.1";
    int port = 0;
};

// Four dot-separated numbers 0..255, as the server binds and checks Host headers.
bool isIpv4(const std::string &text);

// The header that carries the token with a POST.
extern const char *const kTokenHeader;

class Server {
public:
    // `page` is served at "/" as it is.
    Server(Store &store, ControlsQueue &controls, std::string page, std::string token);
    ~Server();

    // Binds the address; false with the reason when it cannot be had.
    bool bind(const Address &address, std::string *why);
    int port() const { return port_; }

    // Serves on a thread of its own until stop() (or destruction).
    void start();
    void stop();

private:
    bool hostAllowed(const std::string &host) const;
    void routes();

    Store &store_;
    ControlsQueue &controls_;
    const std::string page_;
    const std::string token_;
    std::unique_ptr<httplib::Server> http_;
    std::vector<std::string> hosts_;  // Host header values that name us
    bool anyAddress_ = false;
    int port_ = 0;
    std::thread thread_;
};

} // namespace web
