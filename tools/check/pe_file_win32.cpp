#include "pe_file_win32.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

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

} // namespace

PeFile::PeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes_.size() < 64 || u16(bytes_, 0) != 0x5A4D)  // "MZ"
        return;
    const std::size_t nt = u32(bytes_, 60);
    if (u32(bytes_, nt) != 0x00004550)  // "PE\0\0"
        return;
    machine_ = u16(bytes_, nt + 4);
    const std::size_t sections = u16(bytes_, nt + 6);
    const std::size_t optional = nt + 24;
    if (u16(bytes_, optional) != 0x10B)  // PE32, not PE32+
        return;
    directories_ = optional + 96;
    const std::size_t table = optional + u16(bytes_, nt + 20);
    for (std::size_t i = 0; i < sections; ++i) {
        const std::size_t s = table + 40 * i;
        sections_.push_back({u32(bytes_, s + 12), u32(bytes_, s + 8), u32(bytes_, s + 20), u32(bytes_, s + 16)});
    }
    valid_ = true;
}

std::size_t PeFile::at(std::uint32_t rva) const
{
    for (const Section &s : sections_) {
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
    return u32(bytes_, directories_ + 8 * index);
}

void PeFile::names(const std::string &dll, std::uint32_t tableRva, std::vector<Import> &out) const
{
    for (std::size_t entry = at(tableRva); entry; entry += 4) {
        const std::uint32_t thunk = u32(bytes_, entry);
        if (thunk == 0)
            break;
        if (thunk & 0x80000000u)
            out.push_back({dll, "#" + std::to_string(thunk & 0xFFFF)});
        else
            out.push_back({dll, text(thunk + 2)});  // past the hint
    }
}

std::vector<Import> PeFile::imports() const
{
    std::vector<Import> out;
    for (std::size_t d = at(directory(1)); d && u32(bytes_, d + 12); d += 20) {
        const std::uint32_t nameTable = u32(bytes_, d) ? u32(bytes_, d) : u32(bytes_, d + 16);
        names(text(u32(bytes_, d + 12)), nameTable, out);
    }
    return out;
}

} // namespace check
