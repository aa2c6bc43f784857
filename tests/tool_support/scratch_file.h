// A file of the test's own in /tmp (mkstemp: no two tests share a name), removed with it.
#pragma once

#include <string>

namespace harness {

class ScratchFile {
public:
    explicit ScratchFile(const std::string &text = "");
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const std::string &path() const { return path_; }
    // What the file holds now.
    std::string text() const;

private:
    std::string path_;
};

} // namespace harness
