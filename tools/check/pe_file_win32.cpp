/*
 * Loads a file into memory once and answers later questions from that copy. The constructor works
 * out the kind and, for a 32-bit x86 image, notes where the data directories start and copies the
 * section table; imports and versionStrings then follow RVAs through `at`. Fields past the end of
 * the file read as 0, which the table walks take as their end marker.
 */
#include "pe_file_win32.h"

#include "wide_win32.h"

#include <algorithm>
#include <cstring>

namespace check {

namespace {

std::uint32_t u32(const std::vector<unsigned char> &f, std::size_t at)
{
    std::uint32_t v = 0;
    if (at + 4 <= f.size())
        std::memcpy(&v, f.data() + at, 4);
    return v;
}

std::uint16_t u16(const std::vector<unsigned char> &f, std::size_t at)
{
    std::uint16_t v = 0;
    if (at + 2 <= f.size())
        std::memcpy(&v, f.data() + at, 2);
    return v;
}

// A DLL's loader reads the whole file at most this long; a larger one is no driver.
const DWORD kLargestFile = 256u << 20;

// The file's bytes, or the kind of failure: a folder, unreadable, empty.
FileKind readFile(const std::string &path, std::vector<unsigned char> &bytes)
{
    const std::wstring name = wide(path);
    // Folders are told apart before opening, because CreateFileW as called here fails on one and
    // it would be reported as unreadable.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::Folder;
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileKind::Unreadable;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // A nonzero high half means 4 GiB or more, so the low half alone cannot be trusted to be the
    // size.
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kLargestFile;
    if (ok) {
        bytes.resize(size);
        DWORD got = 0;
        // An empty file skips the read and still counts as ok, which lets it be reported as Empty;
        // a short read counts as unreadable.
        ok = size == 0 || (ReadFile(file, bytes.data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(file);
    if (!ok)
        return FileKind::Unreadable;
    // NotPe is provisional here: it says only that bytes were read, and the constructor refines
    // it.
    return bytes.empty() ? FileKind::Empty : FileKind::NotPe;
}

// UTF-16 text from `at` up to its terminator or `end`, as UTF-8; `at` moves past it.
std::string wideText(const std::vector<unsigned char> &f, std::size_t &at, std::size_t end)
{
    std::wstring text;
    for (; at + 2 <= end; at += 2) {
        const wchar_t c = wchar_t(u16(f, at));
        if (c == 0) {
            at += 2;
            break;
        }
        text += c;
    }
    return utf8(text);
}

// Rounds up to a multiple of 4, so 41 gives 44 and 44 stays. It counts from the start of the file,
// not of the block.
std::size_t aligned4(std::size_t at) { return (at + 3) & ~std::size_t(3); }

} // namespace

PeFile::PeFile(const std::string &path)
{
    kind_ = readFile(path, bytes_);
    if (kind_ != FileKind::NotPe)
        return;
    // The 64 bytes are the DOS header, whose last field, at 60, gives the offset of the PE header.
    if (bytes_.size() < 64 || u16(bytes_, 0) != 0x5A4D)  // "MZ"
        return;
    const std::size_t nt = u32(bytes_, 60);
    if (u32(bytes_, nt) != 0x00004550)  // "PE\0\0"
        return;
    machine_ = u16(bytes_, nt + 4);
    const std::size_t sections = u16(bytes_, nt + 6);
    const std::uint16_t characteristics = u16(bytes_, nt + 22);
    const std::size_t optional = nt + 24;
    // This comes before the PE32 test so that a 64-bit file is named as one instead of staying
    // NotPe.
    if (u16(bytes_, optional) == 0x20B || machine_ == 0x8664 || machine_ == 0xAA64) {  // PE32+
        kind_ = FileKind::Pe64;
        return;
    }
    if (u16(bytes_, optional) != 0x10B)
        return;
    if (machine_ != 0x14C) {
        kind_ = FileKind::OtherMachine;
        return;
    }
    directories_ = optional + 96;
    // The section table follows the optional header, whose size is taken from the file header and
    // not assumed.
    const std::size_t table = optional + u16(bytes_, nt + 20);
    for (std::size_t i = 0; i < sections; ++i) {
        const std::size_t s = table + 40 * i;
        // The order follows Section's members, not the file, where each size comes before its
        // address.
        sections_.push_back({u32(bytes_, s + 12), u32(bytes_, s + 8), u32(bytes_, s + 20), u32(bytes_, s + 16)});
    }
    kind_ = (characteristics & 0x2000) ? FileKind::Dll32 : FileKind::Program;  // IMAGE_FILE_DLL
}

std::string PeFile::head() const
{
    std::string out;
    for (std::size_t i = 0; i < bytes_.size() && i < 8; ++i) {
        const unsigned char c = bytes_[i];
        // Quotes and backslashes are escaped too, so the result can stand inside quotes in a
        // message.
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += char(c);
        } else {
            const char *digits = "0123456789abcdef";
            out += std::string("\\x") + digits[c >> 4] + digits[c & 15];
        }
    }
    return out;
}

std::size_t PeFile::at(std::uint32_t rva) const
{
    for (const Section &s : sections_) {
        // The larger size counts as the section's extent. With rva 0x1000 and rawOffset 0x400,
        // 0x1010 maps to 0x410.
        if (rva >= s.rva && rva < s.rva + std::max(s.virtualSize, s.rawSize))
            return rva - s.rva + s.rawOffset;
    }
    return 0;
}

std::string PeFile::text(std::uint32_t rva) const
{
    std::string out;
    for (std::size_t i = at(rva); i && i < bytes_.size() && bytes_[i]; ++i)
        out += char(bytes_[i]);
    return out;
}

std::uint32_t PeFile::directory(int index) const
{
    // Entries are 8 bytes, RVA then size. `directories_` is set only for 32-bit x86 images, so
    // callers check valid() first.
    return u32(bytes_, directories_ + 8 * index);
}

std::uint32_t PeFile::directorySize(int index) const
{
    return u32(bytes_, directories_ + 8 * index + 4);
}

void PeFile::names(const std::string &dll, std::uint32_t tableRva, std::vector<Import> &out) const
{
    for (std::size_t entry = at(tableRva); entry; entry += 4) {
        const std::uint32_t thunk = u32(bytes_, entry);
        if (thunk == 0)
            break;
        // The top bit marks an import by ordinal, held in the low 16 bits: 0x80000011 becomes
        // "#17".
        if (thunk & 0x80000000u)
            out.push_back({dll, "#" + std::to_string(thunk & 0xFFFF)});
        else
            out.push_back({dll, text(thunk + 2)});  // past the hint
    }
}

std::vector<Import> PeFile::imports() const
{
    std::vector<Import> out;
    if (!valid())
        return out;
    // Descriptors are 20 bytes long, and the list ends at one whose DLL name RVA is 0.
    for (std::size_t d = at(directory(1)); d && u32(bytes_, d + 12); d += 20) {
        // When the lookup table's RVA is 0, the address table at 16 is used, which in the file
        // holds the same kind of entries.
        const std::uint32_t nameTable = u32(bytes_, d) ? u32(bytes_, d) : u32(bytes_, d + 16);
        names(text(u32(bytes_, d + 12)), nameTable, out);
    }
    return out;
}

// A block: length, value length, type (1 text), key, value, children, each 4-aligned.
// "String" blocks are the ones with a text value; the others hold children.
void PeFile::versionBlock(std::size_t offset, std::size_t end, std::map<std::string, std::string> &out) const
{
    const std::size_t length = u16(bytes_, offset), valueLength = u16(bytes_, offset + 2);
    const bool isText = u16(bytes_, offset + 4) == 1;
    // Clamping to the parent's end keeps a child with an overlong length from reading into its
    // neighbours.
    const std::size_t blockEnd = std::min(end, offset + length);
    if (length < 6 || blockEnd > bytes_.size())
        return;
    std::size_t p = offset + 6;
    const std::string key = wideText(bytes_, p, blockEnd);
    p = aligned4(p);
    // StringFileInfo and StringTable can be marked as text as well, but their value length is 0,
    // so they go on to their children. A text value's length counts UTF-16 units, hence the
    // doubling; a key met twice keeps the later value.
    if (isText && valueLength > 0) {
        std::size_t v = p;
        out[key] = wideText(bytes_, v, std::min(blockEnd, p + 2 * valueLength));
        return;
    }
    p = aligned4(p + valueLength);  // a binary value: VS_FIXEDFILEINFO, Translation
    while (p + 6 <= blockEnd) {
        const std::size_t child = u16(bytes_, p);
        // A zero length would leave `p` where it is and repeat the same child for ever.
        if (child == 0)
            break;
        versionBlock(p, blockEnd, out);
        p = aligned4(p + child);
    }
}

std::map<std::string, std::string> PeFile::versionStrings() const
{
    std::map<std::string, std::string> out;
    const std::size_t base = valid() && directorySize(2) ? at(directory(2)) : 0;
    if (!base)
        return out;
    // Three levels: type (RT_VERSION, 16), name, language; the first of each below it.
    std::size_t dir = base;
    for (int level = 0; level < 3; ++level) {
        // Named and numbered entries are counted separately; both follow the 16-byte header, 8
        // bytes each.
        const std::size_t entries = std::size_t(u16(bytes_, dir + 12)) + u16(bytes_, dir + 14);
        std::uint32_t target = 0;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t e = dir + 16 + 8 * i;
            if (level > 0 || u32(bytes_, e) == 16) {
                target = u32(bytes_, e + 4);
                break;
            }
        }
        if (!target)
            return out;
        const bool subdirectory = (target & 0x80000000u) != 0;
        // The first two levels must lead to another directory and the third to a data entry.
        if (subdirectory != (level < 2))
            return out;
        // Offsets inside the resource tree count from its base and are not RVAs.
        dir = base + (target & 0x7FFFFFFFu);
    }
    // The data entry does hold an RVA, so this one goes through `at`.
    const std::size_t data = at(u32(bytes_, dir)), size = u32(bytes_, dir + 4);
    if (data && data + size <= bytes_.size())
        versionBlock(data, data + size, out);
    return out;
}

std::string kindWords(FileKind kind, std::uint16_t machine)
{
    switch (kind) {
    case FileKind::Missing: return "not there";
    case FileKind::Folder: return "a folder, not a file";
    case FileKind::Unreadable: return "a file that cannot be read";
    case FileKind::Empty: return "an empty file (0 bytes)";
    case FileKind::NotPe: return "not a DLL at all";
    case FileKind::Pe64: return "a 64-bit DLL";
    case FileKind::OtherMachine: {
        const char *digits = "0123456789abcdef";
        std::string hex;
        // Starts at the top digit and keeps leading zeros, so 0x1C4 prints as 01c4.
        for (int shift = 12; shift >= 0; shift -= 4)
            hex += digits[(machine >> shift) & 15];
        return "built for another processor (machine 0x" + hex + "), not 32-bit x86";
    }
    case FileKind::Program: return "a program, not a DLL";
    case FileKind::Dll32: return "a 32-bit DLL";
    }
    return "unknown";
}

} // namespace check
