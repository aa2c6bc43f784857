/*
 * Polls a host's page over loopback HTTP from a background thread and reads a process's resident
 * memory from /proc. The constructor parses the address and starts the thread, which repeats a
 * blocking request until the destructor sets the stop flag and joins. Each good answer supplies
 * the sequence numbers for the next request; only the polling thread touches those, while the
 * counters are atomic because other threads read them.
 */
#include "page_load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace bench {

namespace {

// The number after `key` in a JSON text, or 0.
unsigned long long field(const std::string &json, const std::string &key)
{
    const std::size_t at = json.find("\"" + key + "\":");
    // The 3 skips the two quotes and the colon around the key; strtoull stops at the first
    // non-digit.
    return at == std::string::npos ? 0 : std::strtoull(json.c_str() + at + key.size() + 3, nullptr, 10);
}

} // namespace

PagePoller::PagePoller(const std::string &url, int perSecond)
{
    const std::size_t colon = url.rfind(':');
    host_ = url.substr(7, url.size() - 8);  // "127.0.0.1:PORT" from "http://127.0.0.1:PORT/"
    port_ = std::atoi(url.c_str() + colon + 1);
    // Started last, since run() reads host_ and port_ through get().
    thread_ = std::thread([this, perSecond] { run(perSecond); });
}

PagePoller::~PagePoller()
{
    stop_ = true;
    thread_.join();
}

std::string PagePoller::get(const std::string &path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host_ + "\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buffer[8192];
            // "Connection: close" has the server end the stream, so recv returning 0 marks the
            // whole answer.
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    return answer;
}

void PagePoller::run(int perSecond)
{
    // The page asks again once it has its answer; here on a fixed beat, which is the
    // heavier of the two when answers are quick.
    const auto beat = std::chrono::microseconds(1000000 / perSecond);
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
        const std::string answer =
            get("/state?lines=" + std::to_string(lines_) + "&samples=" + std::to_string(samples_));
        // A failed connect or send leaves the answer empty, which also counts as a failure here.
        if (answer.compare(0, 15, "HTTP/1.1 200 OK") == 0) {
            ++polls_;
            lines_ = field(answer, "lineSeq");
            samples_ = field(answer, "sampleSeq");
        } else {
            ++failures_;
        }
        // Stepping from the previous deadline keeps request time out of the period: at 4 per
        // second, a 30 ms answer leaves a 220 ms sleep.
        next += beat;
        std::this_thread::sleep_until(next);
    }
}

long residentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

} // namespace bench
