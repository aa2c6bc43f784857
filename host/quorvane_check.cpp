// quorvane-check: for the integrator's machine. Put beside the host's QtCore4.dll, it
// loads the Quorvane.dll next to it the way the host does and runs a short table of
// cases through the entry points, one line per case.
//   quorvane-check [LIBRARY]     (default: Quorvane.dll / Quorvane.so beside the program)
// Exit status 0 when every case holds, 1 otherwise.
//
// Against Qt 4 it links no Qt, as the library does not: it loads the QtCore4.dll beside
// it as the host's process holds it, binds it at run time by either compiler's names
// (qt4/), says which kind of Qt it found, and builds the host's values at the level of
// Qt 4's layout. So it starts beside a MinGW or an MSVC build of Qt 4.8, and wherever
// the library can work. Before loading the library it walks the library's import table
// and tries every import with LoadLibrary/GetProcAddress, to name what is missing.

#include "interface/register_map.h"
#include "driver/qt_values.h"

#if !defined(QUORVANE_QT4_LAYOUT)
#include <QtCore/QtGlobal>
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

using namespace quorvane;

namespace {

// ---- The platform's loader -------------------------------------------------------

#if defined(_WIN32)
const char *const kLibraryFile = "Quorvane.dll";
// The exported constructor; a member function takes `this` in ECX on 32-bit Windows.
using ConstructorFn = void(__attribute__((thiscall)) *)(void *);
#else
const char *const kLibraryFile = "Quorvane.so";
using ConstructorFn = void (*)(void *);
#endif

std::string programPath()
{
#if defined(_WIN32)
    std::vector<char> buffer(MAX_PATH);
    DWORD n;
    while ((n = GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size()))) == buffer.size())
        buffer.resize(buffer.size() * 2);
    return std::string(buffer.data(), n);
#else
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    return std::string(buffer.data(), n > 0 ? std::size_t(n) : 0);
#endif
}

std::string directoryOf(const std::string &path)
{
    return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string fileNameOf(const std::string &path)
{
    return path.substr(path.find_last_of("\\/") + 1);
}

void *openLibrary(const std::string &path, std::string &error)
{
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void *>(module);
#else
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        error = dlerror();
    return handle;
#endif
}

void *symbol(void *handle, const char *name)
{
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void closeLibrary(void *handle)
{
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

bool isLoaded(const std::string &path)
{
#if defined(_WIN32)
    return GetModuleHandleA(path.c_str()) != nullptr;  // takes no reference
#else
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
#endif
}

// ---- What a DLL needs that is not there (Windows) --------------------------------

#if defined(_WIN32)

struct Import {
    std::string dll;
    std::string function;  // "#N" for an ordinal
};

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

// The file's 32-bit PE image as the loader reads it: RVAs mapped to file offsets
// through the section table.
class PeFile {
public:
    explicit PeFile(const std::string &path)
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

    bool valid() const { return valid_; }
    std::uint16_t machine() const { return machine_; }

    // Offset in the file of `rva`, or 0 when no section holds it.
    std::size_t at(std::uint32_t rva) const
    {
        for (const Section &s : sections_) {
            if (rva >= s.rva && rva < s.rva + std::max(s.virtualSize, s.rawSize))
                return rva - s.rva + s.rawOffset;
        }
        return 0;
    }

    std::string text(std::uint32_t rva) const
    {
        std::string out;
        for (std::size_t i = at(rva); i && i < bytes_.size() && bytes_[i]; ++i)
            out += char(bytes_[i]);
        return out;
    }

    // Entry `index` of the data directory: RVA and size.
    std::uint32_t directory(int index) const { return u32(bytes_, directories_ + 8 * index); }

    // Functions named by an import name table of 32-bit entries.
    void names(const std::string &dll, std::uint32_t tableRva, std::vector<Import> &out) const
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

    // The ordinary import table: what the loader binds before the DLL runs.
    std::vector<Import> imports() const
    {
        std::vector<Import> out;
        for (std::size_t d = at(directory(1)); d && u32(bytes_, d + 12); d += 20) {
            const std::uint32_t nameTable = u32(bytes_, d) ? u32(bytes_, d) : u32(bytes_, d + 16);
            names(text(u32(bytes_, d + 12)), nameTable, out);
        }
        return out;
    }

private:
    struct Section {
        std::uint32_t rva, virtualSize, rawOffset, rawSize;
    };
    std::vector<unsigned char> bytes_;
    std::vector<Section> sections_;
    std::size_t directories_ = 0;
    std::uint16_t machine_ = 0;
    bool valid_ = false;
};

// The first import that the DLLs found from this program's folder cannot satisfy, as
// one sentence, with a count of the others; empty when all are there.
std::string firstMissing(const std::string &who, const std::vector<Import> &imports)
{
    std::string first;
    int more = 0;
    for (const Import &i : imports) {
        std::string problem;
        HMODULE module = LoadLibraryA(i.dll.c_str());
        if (!module) {
            problem = who + " needs " + i.dll + ", which cannot be loaded from here (error "
                    + std::to_string(GetLastError()) + ")";
        } else {
            const bool ordinal = i.function[0] == '#';
            const FARPROC found = ordinal
                ? GetProcAddress(module, MAKEINTRESOURCEA(std::stoi(i.function.substr(1))))
                : GetProcAddress(module, i.function.c_str());
            if (!found)
                problem = who + " imports " + i.function + " from " + i.dll + ", which that " + i.dll
                        + " does not export";
            FreeLibrary(module);
        }
        if (problem.empty())
            continue;
        if (first.empty())
            first = problem;
        else
            ++more;
    }
    if (more > 0)
        first += " (and " + std::to_string(more) + " more missing imports)";
    return first;
}

// Why the DLL at `path` cannot load beside this program, or empty if nothing is missing.
std::string whyNotLoadable(const std::string &path)
{
    const PeFile dll(path);
    if (!dll.valid())
        return fileNameOf(path) + " is not a 32-bit Windows DLL";
    if (dll.machine() != 0x14C)
        return fileNameOf(path) + " is not built for 32-bit x86";
    return firstMissing(fileNameOf(path), dll.imports());
}

#endif

// ---- The host's Qt ----------------------------------------------------------------

// Which Qt the values are built with, as one line; kFail and why when there is none.
std::string bindQt();

// ---- The library as the host sees it ---------------------------------------------

struct Api {
    void (*SetComInfo)(void *) = nullptr;
    void (*FlashLocalRegister)(std::uint8_t *, std::uint16_t *, std::int32_t) = nullptr;
    void (*RegistCallBackFuncIntf)(void *, void *) = nullptr;
    void *(*DataCom)(const void *, std::int32_t) = nullptr;
    void *(*ComCommunication)() = nullptr;
    std::int32_t (*GetRegisterData)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, void *, std::int32_t) = nullptr;
    std::int32_t (*SetRegisterData)() = nullptr;
    void *ReCreatReadVarList = nullptr;  // needs a host list: resolved, not called here
    std::int32_t (*AddListReadVar)() = nullptr;
    std::int32_t (*AddListWriteVar)() = nullptr;
    std::int32_t (*AddListOnceReadVar)() = nullptr;
    std::int32_t (*PLCAddressChangeIntef)() = nullptr;
    std::int32_t (*QueryFinishFlag)() = nullptr;
    ConstructorFn construct = nullptr;
};

struct Loaded {
    void *handle = nullptr;
    Api api;
    std::vector<std::string> missing;
};

Loaded load(const std::string &path, std::string &error)
{
    Loaded l;
    l.handle = openLibrary(path, error);
    if (!l.handle)
        return l;
    auto resolve = [&](auto &slot, const char *name) {
        void *s = symbol(l.handle, name);
        if (!s)
            l.missing.push_back(name);
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(s);
    };
    Api &a = l.api;
    resolve(a.SetComInfo, "SetComInfo");
    resolve(a.FlashLocalRegister, "FlashLocalRegister");
    resolve(a.RegistCallBackFuncIntf, "RegistCallBackFuncIntf");
    resolve(a.DataCom, "DataCom");
    resolve(a.ComCommunication, "ComCommunication");
    resolve(a.GetRegisterData, "GetRegisterData");
    resolve(a.SetRegisterData, "SetRegisterData");
    resolve(a.ReCreatReadVarList, "ReCreatReadVarList");
    resolve(a.AddListReadVar, "AddListReadVar");
    resolve(a.AddListWriteVar, "AddListWriteVar");
    resolve(a.AddListOnceReadVar, "AddListOnceReadVar");
    resolve(a.PLCAddressChangeIntef, "PLCAddressChangeIntef");
    resolve(a.QueryFinishFlag, "QueryFinishFlag");
    resolve(a.construct, "_ZN8QuorvaneC1Ev");
    return l;
}

std::int32_t int32At(const void *record, std::size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, static_cast<const unsigned char *>(record) + offset, 4);
    return v;
}

const void *handleAt(const void *record, std::size_t offset)
{
    const void *h;
    std::memcpy(&h, static_cast<const unsigned char *>(record) + offset, sizeof h);
    return h;
}

// The host's byte arrays: Qt's own class against Qt 5, Qt 4's layout over the bound
// Qt Core against Qt 4.
using Bytes = quorvane::qt::Bytes;

Bytes bytesOf(const std::string &text)
{
    Bytes b;
    if (!quorvane::qt::assignBytes(b, text.data(), int(text.size())))
        std::fprintf(stderr, "quorvane-check: out of memory\n");
    return b;
}

std::string textOf(const Bytes &b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

const Bytes &bytesAt(const void *record)
{
    return *static_cast<const Bytes *>(record);
}

std::string printable(const std::string &bytes)
{
    std::string out;
    for (char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else
            out += c;
    }
    return out;
}

// The host's register areas, preset with the values of the README's examples.
struct Registers {
    std::uint8_t bits[256] = {};
    std::uint16_t words[64] = {};

    Registers()
    {
        words[kRti1TemperatureWord] = std::uint16_t(-5);
        words[kRtv1TemperatureWord] = 253;
        words[kRpv1PressureWord] = 123;
        words[kRfv1FlowWord] = 5;
        words[kRts1TemperatureWord] = 1234;
        for (int bit : {kAlarm1Bit, kAlarm6Bit, kAlarm7Bit, kAlarm8Bit})
            bits[bit] = 1;
        bits[kGateBit] = 1;
    }
};

struct Outcome {
    int frameDone = -1;
    bool replied = false;
    std::string reply;
    std::int32_t length = -1;
};

Outcome send(const Api &api, const std::string &request, int count)
{
    const Bytes bytes = bytesOf(request);
    Outcome o;
    o.frameDone = int32At(api.DataCom(&bytes, count), 20);
    if (const void *frame = api.ComCommunication()) {
        o.replied = true;
        o.reply = textOf(bytesAt(frame));  // FrameRecord.data, offset 0
        o.length = int32At(frame, sizeof(void *) == 4 ? 4 : 8);
    }
    return o;
}

// Registers that differ from `expected`, named, or empty.
std::string registerDifferences(const Registers &got, const Registers &expected)
{
    std::string out;
    for (int i = 0; i < 256; ++i) {
        if (got.bits[i] != expected.bits[i])
            out += " bit " + std::to_string(i) + "=" + std::to_string(got.bits[i]);
    }
    for (int i = 0; i < 64; ++i) {
        if (got.words[i] != expected.words[i])
            out += " word " + std::to_string(i) + "=" + std::to_string(std::int16_t(got.words[i]));
    }
    return out.empty() ? out : "registers differ:" + out;
}

// ---- The cases -------------------------------------------------------------------

struct Command {
    const char *request;
    const char *reply;
    std::vector<int> marks;
    bool setsValue;
    std::int16_t setValue;
};

const std::vector<Command> &commands()
{
    static const std::vector<Command> table = {
        {"STR1\r\n", "$\r\n", {kStr1MarkBit, kStartRequestBit, kRfv1MarkBit}, false, 0},
        {"STP1\r\n", "$\r\n", {kStp1MarkBit, kStopRequestBit, kRpv1MarkBit}, false, 0},
        {"SET1 25.0\r\n", "$\r\n", {kSet1MarkBit}, true, 250},
        {"SET1 -25.0\r\n", "$\r\n", {kSet1MarkBit}, true, -250},
        {"RTV1\r\n", "+25.3 C$\r\n", {kRtv1MarkBit}, false, 0},
        {"RTI1\r\n", "-00.5 C$\r\n", {kRti1MarkBit}, false, 0},
        {"RTS1\r\n", "+23.4 C$\r\n", {kRts1MarkBit}, false, 0},
        {"RFV1\r\n", "00.5 L/min$\r\n", {kRfv1MarkBit}, false, 0},
        {"RPV1\r\n", "2.3 Bar$\r\n", {kRpv1MarkBit}, false, 0},
        {"RAM1\r\n", "AM3808$\r\n", {kRam1MarkBit}, false, 0},
        {"ERR1\r\n", "!\r\n", {kErr1MarkBit}, false, 0},
    };
    return table;
}

// Every case returns what it saw on success and "FAIL: why" otherwise.
struct Case {
    std::string name;
    std::function<std::string()> run;
};

const std::string kFail = "FAIL: ";

std::string commandCase(const Api &api, const Command &c)
{
    Registers regs, expected;
    api.FlashLocalRegister(regs.bits, regs.words, 64);
    const std::string request(c.request);
    const Outcome o = send(api, request, int(request.size()));
    for (int bit : c.marks)
        expected.bits[bit] = 1;
    if (c.setsValue)
        expected.words[kSetValueWord] = std::uint16_t(c.setValue);
    const std::string reply(c.reply);
    if (o.frameDone != 1)
        return kFail + "frameDone " + std::to_string(o.frameDone);
    if (!o.replied)
        return kFail + "no reply";
    if (o.reply != reply || o.length != std::int32_t(reply.size()))
        return kFail + "reply \"" + printable(o.reply) + "\" length " + std::to_string(o.length)
             + ", expected \"" + printable(reply) + "\"";
    const std::string diff = registerDifferences(regs, expected);
    if (!diff.empty())
        return kFail + diff;
    std::string marks;
    for (int bit : c.marks)
        marks += (marks.empty() ? "" : ", ") + std::to_string(bit);
    std::string seen = "\"" + printable(o.reply) + (c.marks.size() > 1 ? "\", bits " : "\", bit ") + marks;
    if (c.setsValue)
        seen += ", word 20 = " + std::to_string(c.setValue);
    return seen;
}

// A request that must be consumed or turned down in silence, touching no register.
std::string silentCase(const Api &api, const char *request, int size, int gate, int frameDone)
{
    Registers regs, expected;
    regs.bits[kGateBit] = expected.bits[kGateBit] = std::uint8_t(gate);
    api.FlashLocalRegister(regs.bits, regs.words, 64);
    const Outcome o = send(api, std::string(request, std::size_t(size)), size);
    if (o.frameDone != frameDone)
        return kFail + "frameDone " + std::to_string(o.frameDone) + ", expected " + std::to_string(frameDone);
    if (o.replied)
        return kFail + "answered \"" + printable(o.reply) + "\"";
    const std::string diff = registerDifferences(regs, expected);
    if (!diff.empty())
        return kFail + diff;
    return "frameDone " + std::to_string(frameDone) + ", no reply, no register written";
}

// The host's records read back through the byte offsets of its 32-bit layout (or the
// naturally aligned ones on a 64-bit stand-in).
std::string recordCase(const Api &api)
{
    const bool k32 = sizeof(void *) == 4;
    const quorvane::qt::Bytes nullBytes;
    const quorvane::qt::Text nullText;

    unsigned char info[96];
    std::memset(info, 0x5A, sizeof info);
    api.SetComInfo(info);
    for (std::size_t i = 0; i < sizeof info; ++i) {
        const bool field = (i >= 40 && i < 44) || (i >= 52 && i < 56) || (i >= 68 && i < 72);
        if (!field && info[i] != 0x5A)
            return kFail + "SetComInfo wrote byte " + std::to_string(i);
    }
    if (int32At(info, 40) != 0 || int32At(info, 52) != 1 || int32At(info, 68) != 1)
        return kFail + "SetComInfo fields at 40, 52, 68";

    Registers regs;
    api.FlashLocalRegister(regs.bits, regs.words, 64);
    const Bytes request = bytesOf("RTV1\r\n");
    const void *result = api.DataCom(&request, request.size());
    const auto *frame = static_cast<const unsigned char *>(api.ComCommunication());
    if (!frame)
        return kFail + "no reply to read";
    const std::size_t length = k32 ? 4 : 8, text1 = k32 ? 44 : 48, text2 = k32 ? 48 : 56,
                      bytes = k32 ? 76 : 88, size = k32 ? 92 : 112;
    if (textOf(bytesAt(frame)) != "+25.3 C$\r\n" || int32At(frame, length) != 10)
        return kFail + "FrameRecord data at 0 and length at " + std::to_string(length);
    if (handleAt(frame, text1) != handleAt(&nullText, 0) || handleAt(frame, text2) != handleAt(&nullText, 0)
        || handleAt(frame, bytes) != handleAt(&nullBytes, 0))
        return kFail + "FrameRecord Qt members are not Qt's null values";
    for (std::size_t i = length + 4; i < size; ++i) {
        const bool handle = (i >= text1 && i < text2 + sizeof(void *)) || (i >= bytes && i < bytes + sizeof(void *));
        if (!handle && frame[i] != 0)
            return kFail + "FrameRecord byte " + std::to_string(i) + " is not zero";
    }

    const std::size_t rText1 = 24, rText2 = k32 ? 28 : 32, rBytes = k32 ? 56 : 64;
    const auto *r = static_cast<const unsigned char *>(result);
    if (int32At(r, 20) != 1)
        return kFail + "ResultRecord frameDone at 20";
    if (handleAt(r, rText1) != handleAt(&nullText, 0) || handleAt(r, rText2) != handleAt(&nullText, 0)
        || handleAt(r, rBytes) != handleAt(&nullBytes, 0))
        return kFail + "ResultRecord Qt members are not Qt's null values";
    for (std::size_t i = 0; i < rBytes; ++i) {
        const bool used = (i >= 20 && i < 24) || (i >= rText1 && i < rText2 + sizeof(void *));
        if (!used && r[i] != 0)
            return kFail + "ResultRecord byte " + std::to_string(i) + " is not zero";
    }
    return k32 ? "ComInfo 40, 52, 68; FrameRecord 0, 4, 44, 48, 76 of 92; ResultRecord 20, 24, 28, 56"
               : "64-bit layout: FrameRecord length at 8 of 112, ResultRecord QByteArray at 64";
}

std::string otherEntryPointsCase(const Api &api)
{
    Bytes data = bytesOf("previous");
    if (api.GetRegisterData(0, 0, 0, 0, &data, 3) != 0 || textOf(data) != std::string(6, '\0'))
        return kFail + "GetRegisterData with 3 did not leave six zero bytes";
    int context = 0;
    api.RegistCallBackFuncIntf(&context, &context);
    if (api.SetRegisterData() != 0 || api.AddListReadVar() != 0 || api.AddListWriteVar() != 0
        || api.AddListOnceReadVar() != 0 || api.PLCAddressChangeIntef() != 0 || api.QueryFinishFlag() != 1)
        return kFail + "fixed results";
    return "GetRegisterData 6 zero bytes; QueryFinishFlag 1; the five others 0";
}

// An object the host builds through the exported constructor fills exactly its size.
std::string constructorCase(const Api &api)
{
    const std::size_t size = sizeof(void *) == 4 ? 80 : 112, guard = 32;
    alignas(16) unsigned char storage[guard + 112 + guard];
    std::memset(storage, 0xCC, sizeof storage);
    api.construct(storage + guard);
    for (std::size_t i = 0; i < guard; ++i) {
        if (storage[i] != 0xCC || storage[guard + size + i] != 0xCC)
            return kFail + "wrote outside the host's " + std::to_string(size) + " bytes";
    }
    // Its members are Qt's shared null values: nothing for the host to release here.
    if (handleAt(storage + guard, 0) != nullptr)
        return kFail + "comInfo is not null";
    return "fills " + std::to_string(size) + " bytes, comInfo null";
}

std::string bindQt()
{
#if defined(QUORVANE_QT4_LAYOUT)
    using namespace quorvane::qt4;
#if defined(_WIN32)
    // As the host's process holds it: the QtCore4.dll beside the program, with the
    // DLLs it needs found beside it too.
    const std::string qtCore = directoryOf(programPath()) + "QtCore4.dll";
    if (!LoadLibraryExA(qtCore.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
        const DWORD error = GetLastError();
        if (GetFileAttributesA((directoryOf(programPath()) + "QtCored4.dll").c_str()) != INVALID_FILE_ATTRIBUTES)
            return kFail + "only QtCored4.dll, a debug Qt, is here; the host needs a release QtCore4.dll";
        return kFail + "QtCore4.dll cannot be loaded from here (error " + std::to_string(error) + ")";
    }
#endif
    const Binding &b = binding();
    if (!b.bound)
        return kFail + b.failure;
    return std::string(b.qtCore) + " " + runtime.qVersion() + ": "
         + (b.names == MsvcNames ? "MSVC names" : "Itanium names (GCC, MinGW)") + ", C runtime " + b.cRuntime;
#else
    return std::string("Qt ") + qVersion() + ", linked";
#endif
}

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1] : directoryOf(programPath()) + kLibraryFile;
    const std::string name = fileNameOf(path);
    int failed = 0, cases = 0;
    auto line = [&](const std::string &caseName, const std::string &outcome) {
        ++cases;
        const bool ok = outcome.compare(0, kFail.size(), kFail) != 0;
        if (!ok)
            ++failed;
        std::printf("%-4s %-16s %s\n", ok ? "ok" : "FAIL", caseName.c_str(),
                    ok ? outcome.c_str() : outcome.c_str() + kFail.size());
    };

    // The host's Qt first: the library binds the same one.
    const std::string qt = bindQt();
    line("qt", qt);
    if (qt.compare(0, kFail.size(), kFail) == 0)
        return 1;
#if defined(_WIN32)
    // Before the loader sees it, so that a missing import gets named rather than
    // reported as a bare error code.
    const std::string missing = whyNotLoadable(path);
    if (!missing.empty()) {
        line("load", kFail + missing);
        std::fflush(stdout);
        return 1;
    }
#endif
    std::string error;
    Loaded lib = load(path, error);
    if (!lib.handle) {
        line("load", kFail + name + ": " + error);
        return 1;
    }
    if (!lib.missing.empty()) {
        line("load", kFail + name + " has no entry point " + lib.missing.front());
        return 1;
    }
    line("load", path + ": 13 entry points and the constructor");

    const Api &api = lib.api;
    // Nothing queued before the first request.
    line("fresh", api.ComCommunication() == nullptr ? "no reply before the first request"
                                                     : kFail + "a reply before any request");
    for (const Command &c : commands()) {
        std::string keyword(c.request, 4);
        if (c.setsValue)
            keyword += c.request[5] == '-' ? " negative" : " positive";
        line(keyword, commandCase(api, c));
    }
    line("gate closed", silentCase(api, "STR1\r\n", 6, 0, 1));
    line("gate 2", silentCase(api, "RTV1\r\n", 6, 2, 1));
    line("incomplete", silentCase(api, "RTV1\r", 5, 1, 0));
    line("unknown keyword", silentCase(api, "XYZ1\r\n", 6, 1, 1));
    line("records", recordCase(api));
    line("entry points", otherEntryPointsCase(api));
    line("constructor", constructorCase(api));

    // A reply the host holds outlives the library; the library really goes, and comes
    // back fresh.
    {
        Registers regs;
        api.FlashLocalRegister(regs.bits, regs.words, 64);
        const Bytes request = bytesOf("RTV1\r\n");
        api.DataCom(&request, request.size());
        const void *frame = api.ComCommunication();
        const Bytes kept = frame ? bytesAt(frame) : Bytes();  // shares the reply's bytes
        closeLibrary(lib.handle);
        const bool gone = !isLoaded(path);
        if (!frame)
            line("unload", kFail + "no reply to keep");
        else if (!gone)
            line("unload", kFail + name + " is still loaded after unloading");
        else if (textOf(kept) != "+25.3 C$\r\n")
            line("unload", kFail + "the kept reply changed to \"" + printable(textOf(kept)) + "\"");
        else
            line("unload", "unloaded; the reply the host kept still reads \"" + printable(textOf(kept)) + "\"");
    }
    Loaded again = load(path, error);
    if (!again.handle || !again.missing.empty()) {
        line("reload", kFail + "cannot load again: " + error);
    } else {
        const Bytes partial = bytesOf("RT");
        const int frameDone = int32At(again.api.DataCom(&partial, 2), 20);
        line("reload", again.api.ComCommunication() == nullptr && frameDone == 0
                           ? "loaded again: nothing queued, frameDone 0"
                           : kFail + "the reloaded library is not fresh");
        closeLibrary(again.handle);
    }

    std::printf("quorvane-check: %d of %d cases hold\n", cases - failed, cases);
    return failed == 0 ? 0 : 1;
}
