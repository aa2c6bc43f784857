/*
 * Runs socat as a child process and takes its stderr as the sign that the links are ready. The
 * constructor plugs the cable in and the destructor pulls it; in between, pull() and plug() can
 * alternate, as the directory and link names stay the same.
 */
#include "serial_cable.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace harness {

std::string testName()
{
    // This is null when no test is running, so call testName() only from within one.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char &c : name) {
        if (c == '/')
            c = '-';
    }
    return name;
}

SerialCable::SerialCable(const std::string &testName)
{
    std::string name = "/tmp/quorvane-cable-" + std::to_string(::getpid()) + "-" + testName + "-XXXXXX";
    // mkdtemp fills in the X's in place; on failure dir_ stays empty, which plug() checks.
    dir_ = ::mkdtemp(name.data()) ? name : std::string();
    unit_ = dir_ + "/unit";
    master_ = dir_ + "/master";
    plug();
}

SerialCable::~SerialCable()
{
    // Comes before rmdir, which removes only an empty directory: the links have to be gone first.
    pull();
    ::rmdir(dir_.c_str());
}

bool SerialCable::plug()
{
    if (dir_.empty()) {
        error_ = "cannot make a directory for the cable";
        return false;
    }
    socat_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        QUORVANE_SOCAT, "-d", "-d", "pty,raw,echo=0,link=" + unit_, "pty,raw,echo=0,link=" + master_});
    // socat says this once both links are in place.
    error_.clear();
    while (auto line = socat_->readStderrLine()) {
        if (line->find("starting data transfer loop") != std::string::npos) {
            plugged_ = true;
            return true;
        }
        error_ += *line + "\n";
    }
    error_ += "socat did not start";
    plugged_ = false;
    return false;
}

void SerialCable::pull()
{
    if (!socat_)
        return;
    socat_->signal(SIGTERM);
    socat_->finish();
    socat_.reset();
    plugged_ = false;
}

std::vector<std::string> serialLockFiles(const std::string &device)
{
    std::string name = "LCK.." + device;
    // Skips the five characters of "LCK..", so "/tmp/a/unit" gives "LCK.._tmp_a_unit".
    std::replace(name.begin() + 5, name.end(), '/', '_');
    std::vector<std::string> found;
    for (const char *dir : {"/var/lock", "/run/lock", "/var/spool/locks", "/tmp"}) {
        struct stat st;
        const std::string path = std::string(dir) + "/" + name;
        if (::stat(path.c_str(), &st) == 0)
            found.push_back(path);
    }
    return found;
}

} // namespace harness
