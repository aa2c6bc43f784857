/*
 * Makes the file in the constructor and reopens it by path in text(), so a test sees what another
 * program wrote there meanwhile.
 */
#include "scratch_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace harness {

ScratchFile::ScratchFile(const std::string &text)
{
    // A writable array, since mkstemp puts the real name over the X's.
    char name[] = "/tmp/quorvane-test-XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0) << "mkstemp";
    path_ = name;
    if (fd < 0)
        return;
    EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
}

ScratchFile::~ScratchFile()
{
    ::unlink(path_.c_str());
}

std::string ScratchFile::text() const
{
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace harness
