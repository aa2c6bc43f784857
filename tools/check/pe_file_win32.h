// A 32-bit PE file read from disk as the loader reads it: RVAs mapped to file offsets
// through the section table, and its ordinary import table, which the loader binds
// before the DLL runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace check {

struct Import {
    std::string dll;
    std::string function;  // "#N" for an ordinal
};

class PeFile {
public:
    explicit PeFile(const std::string &path);

    bool valid() const { return valid_; }
    std::uint16_t machine() const { return machine_; }
    std::vector<Import> imports() const;

private:
    struct Section {
        std::uint32_t rva, virtualSize, rawOffset, rawSize;
    };
    // Offset in the file of `rva`, or 0 when no section holds it.
    std::size_t at(std::uint32_t rva) const;
    std::string text(std::uint32_t rva) const;
    // Entry `index` of the data directory: its RVA.
    std::uint32_t directory(int index) const;
    // Functions named by an import name table of 32-bit entries.
    void names(const std::string &dll, std::uint32_t tableRva, std::vector<Import> &out) const;

    std::vector<unsigned char> bytes_;
    std::vector<Section> sections_;
    std::size_t directories_ = 0;
    std::uint16_t machine_ = 0;
    bool valid_ = false;
};

} // namespace check
