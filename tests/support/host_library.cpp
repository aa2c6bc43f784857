/*
 * Puts one request through a loaded driver library and checks what the call did to the host's
 * memory. The caller first hands the register areas over through FlashLocalRegister; exchange()
 * then calls DataCom, fetches a reply through ComCommunication, and compares the areas and the
 * request with copies taken beforehand. Broken rules are collected as text in the returned
 * Exchange, so the caller decides how to report them.
 */
#include "host_library.h"

#include "interface/register_map.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace harness {

const std::vector<std::string> &entryPointNames()
{
    static const std::vector<std::string> names(loader::kEntryPointNames,
                                                loader::kEntryPointNames + loader::kEntryPointCount);
    return names;
}

std::string libraryPath()
{
    if (const char *env = std::getenv("QUORVANE_LIBRARY"))
        return env;
#if defined(_WIN32)
    // As the host keeps it: the DLL's file name, in the program's own folder.
    return loader::besideProgram(QUORVANE_LIBRARY_PATH);
#else
    return QUORVANE_LIBRARY_PATH;
#endif
}

namespace {

// A host links its Qt, so its QtCore4.dll is in the process before any driver. Beside
// a test program that links the real Qt under another name, the host's stand-in is
// loaded here, once and for good (tests/win32_flavours); where the program links
// QtCore4.dll itself, this only takes another reference.
const std::string &hostQtLoaded(const std::string &path)
{
#if defined(_WIN32)
    static void *const hostQt = loader::open("QtCore4.dll", loader::HostLoad, nullptr);
    (void)hostQt;
#endif
    return path;
}

} // namespace

// The argument is evaluated before the base constructor runs, so on Windows QtCore4.dll is opened
// before the base gets the driver's path; a call in the body would come too late.
Library::Library(const std::string &path) : loader::Library(hostQtLoaded(path))
{
}

bool stillLoaded(const std::string &path)
{
    return loader::isLoaded(path);
}

Library &sharedLibrary()
{
    // Built on the first call and kept until the process ends, so any state the library holds
    // carries over from one test to the next.
    static Library lib;
    return lib;
}

Registers::Registers()
    : bitStore_(kBitCount + 2 * kGuard, kGuardByte), wordStore_(kWordCount + 2 * kGuard, 0xA5A5)
{
    // Only the middle is zeroed: the guards on both sides must keep their fill pattern for
    // guardsIntact().
    std::memset(bits(), 0, kBitCount);
    std::memset(words(), 0, kWordCount * sizeof(std::uint16_t));
}

bool Registers::guardsIntact() const
{
    // Each store is laid out as guard, area, guard, so the trailing guard starts at kGuard plus
    // the area's count.
    for (int i = 0; i < kGuard; ++i) {
        if (bitStore_[i] != kGuardByte || bitStore_[kGuard + kBitCount + i] != kGuardByte)
            return false;
        if (wordStore_[i] != 0xA5A5 || wordStore_[kGuard + kWordCount + i] != 0xA5A5)
            return false;
    }
    return true;
}

namespace {

const quorvane::RegisterInfo *mapped(quorvane::RegisterArea area, int index)
{
    for (const auto &r : quorvane::kRegisterMap) {
        if (r.area == area && r.index == index)
            return &r;
    }
    return nullptr;
}

} // namespace

Exchange exchange(Library &lib, Registers &regs, const QByteArray &request, std::optional<int> count)
{
    Exchange ex;
    // A plain QByteArray copy would share its buffer with the request, and a write in place would
    // then change both and go unnoticed.
    const QByteArray requestCopy(request.constData(), request.size());  // deep copy
    const auto bitsBefore = regs.bitImage();
    const auto wordsBefore = regs.wordImage();

    const auto *result = static_cast<const ResultRecord *>(lib.api.DataCom(&request, count.value_or(request.size())));
    ex.frameDone = result->frameDone;

    // Null means no reply, which is not a violation in itself.
    if (auto *frame = static_cast<FrameRecord *>(lib.api.ComCommunication())) {
        ex.replied = true;
        ex.reply = frame->data;
        ex.length = frame->length;
    }

    auto note = [&](const std::string &what) { ex.violations.push_back(what); };
    if (!regs.guardsIntact())
        note("a guard byte around the register areas changed");
    if (request != requestCopy || request.size() != requestCopy.size())
        note("the host's byte array changed");

    // Taken after both library calls, so a write made by either one shows up.
    const auto bitsAfter = regs.bitImage();
    for (int i = 0; i < Registers::kBitCount; ++i) {
        const int before = bitsBefore[Registers::kGuard + i], after = bitsAfter[Registers::kGuard + i];
        if (before == after)
            continue;
        // Permitted changes are recorded too; a set-to-one bit going from 1 to 0 is recorded and
        // also noted.
        ex.bitChanges[i] = after;
        const auto *r = mapped(quorvane::BitArea, i);
        if (!r || r->access != quorvane::SetToOneAccess)
            note("bit " + std::to_string(i) + " is not one the driver may write");
        else if (after != 1)
            note("bit " + std::to_string(i) + " became " + std::to_string(after) + ", not 1");
    }
    const auto wordsAfter = regs.wordImage();
    for (int i = 0; i < Registers::kWordCount; ++i) {
        const auto before = wordsBefore[Registers::kGuard + i], after = wordsAfter[Registers::kGuard + i];
        if (before == after)
            continue;
        // Stored as signed: 0xFFFF is recorded as -1.
        ex.wordChanges[i] = static_cast<std::int16_t>(after);
        if (i != quorvane::kSetValueWord)
            note("word " + std::to_string(i) + " is not one the driver may write");
    }
    if (ex.replied) {
        if (ex.length != ex.reply.size())
            note("length " + std::to_string(ex.length) + " differs from the data size");
        if (!ex.reply.endsWith("\r\n"))
            note("reply does not end in CR LF");
    }
    return ex;
}

std::string printable(const QByteArray &bytes)
{
    std::ostringstream out;
    // Unsigned, so that byte 0xB0 prints as \xb0 and not as a sign-extended negative number.
    for (unsigned char c : bytes) {
        if (c == '\r')
            out << "\\r";
        else if (c == '\n')
            out << "\\n";
        else if (c < 32 || c >= 127)
            out << "\\x" << std::hex << int(c) << std::dec;
        else
            out << c;
    }
    return out.str();
}

} // namespace harness
