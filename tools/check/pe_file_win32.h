// A PE file read from disk as the loader reads it: what kind of file it is, its
// ordinary import table (which the loader binds before the DLL runs) and the strings
// of its version resource, with RVAs mapped to file offsets through the section table.
// Paths are UTF-8 and opened through the wide API.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace check {

struct Import {
    std::string dll;
    std::string function;  // "#N" for an ordinal
};

// What is at a path, as far as loading it as a 32-bit DLL goes.
enum class FileKind { Missing, Folder, Unreadable, Empty, NotPe, Pe64, OtherMachine, Program, Dll32 };

class PeFile {
public:
    explicit PeFile(const std::string &path);

    FileKind kind() const { return kind_; }
    bool valid() const { return kind_ == FileKind::Dll32 || kind_ == FileKind::Program; }
    std::uint16_t machine() const { return machine_; }
    // The first bytes of a file that is not a PE file, for a message to show.
    std::string head() const;
    std::vector<Import> imports() const;
    // StringFileInfo's values by key ("FileVersion", "ProductVersion"), empty when the
    // file has no version resource.
    std::map<std::string, std::string> versionStrings() const;

private:
    struct Section {
        std::uint32_t rva, virtualSize, rawOffset, rawSize;
    };
    // Offset in the file of `rva`, or 0 when no section holds it.
    std::size_t at(std::uint32_t rva) const;
    std::string text(std::uint32_t rva) const;
    // Entry `index` of the data directory: its RVA and size.
    std::uint32_t directory(int index) const;
    std::uint32_t directorySize(int index) const;
    // Functions named by an import name table of 32-bit entries.
    void names(const std::string &dll, std::uint32_t tableRva, std::vector<Import> &out) const;
    // One version block at `offset` (file offset), its String children into `out`.
    void versionBlock(std::size_t offset, std::size_t end, std::map<std::string, std::string> &out) const;

    std::vector<unsigned char> bytes_;
    std::vector<Section> sections_;
    std::size_t directories_ = 0;
    std::uint16_t machine_ = 0;
    FileKind kind_ = FileKind::Missing;
};

// "a 64-bit DLL", "a folder": the kind in words, for a message.
std::string kindWords(FileKind kind, std::uint16_t machine);

} // namespace check
