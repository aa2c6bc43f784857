// A virtual serial cable: socat joins two pseudo-terminals and puts a link to each in
// a directory of the test's own, so a test can pull the cable (stop socat: both ends
// hang up and the links go) and plug it in again under the same names, as a USB
// adapter comes back. Each cable's names are unique to the test and its process,
// since a serial port's lock file is named after its path.
#pragma once

#include "child_process.h"

#include <memory>
#include <string>
#include <vector>

namespace harness {

// The running test's suite and name, '/' as '-': a cable's (and a link's) name of its own.
std::string testName();

class SerialCable {
public:
    explicit SerialCable(const std::string &testName);
    ~SerialCable();
    SerialCable(const SerialCable &) = delete;
    SerialCable &operator=(const SerialCable &) = delete;

    // The two ends: the unit's (the host's) and the master's.
    const std::string &unitEnd() const { return unit_; }
    const std::string &masterEnd() const { return master_; }

    // Both ends exist; else error() says what socat printed.
    bool plugged() const { return plugged_; }
    const std::string &error() const { return error_; }

    void pull();
    bool plug();

private:
    std::string dir_;
    std::string unit_;
    std::string master_;
    std::unique_ptr<ChildProcess> socat_;
    bool plugged_ = false;
    std::string error_;
};

// Lock files a serial-port library left for `device` ("LCK.." and the path with '/'
// as '_', in the usual lock directories).
std::vector<std::string> serialLockFiles(const std::string &device);

} // namespace harness
