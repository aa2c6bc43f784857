/*
 * Drives the library's entry points and turns each check into text, either kFail with a reason or
 * a summary of what was seen. The request cases hand a preset register area to FlashLocalRegister,
 * call DataCom and then ComCommunication through send, and compare the outcome with a second,
 * unregistered ExampleRegisters that holds the expected state. The layout cases read raw memory at
 * fixed byte offsets, so they notice a member that has moved.
 */
#include "cases.h"

#include "interface/register_map.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

using namespace quorvane;

namespace check {

namespace {

// Copying the bytes out means the offset needs no alignment and the record may be a plain byte
// buffer.
std::int32_t int32At(const void *record, std::size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, static_cast<const unsigned char *>(record) + offset, 4);
    return v;
}

// Reads the pointer a Bytes or Text holds at its start. Equal handles mean one shared data block,
// which comparing contents would not show.
const void *handleAt(const void *record, std::size_t offset)
{
    const void *h;
    std::memcpy(&h, static_cast<const unsigned char *>(record) + offset, sizeof h);
    return h;
}

// The reference points into the record without a copy, so it is good only while the record is, and
// a live Bytes must sit at the offset.
const Bytes &bytesAt(const void *record, std::size_t offset = 0)
{
    return *reinterpret_cast<const Bytes *>(static_cast<const unsigned char *>(record) + offset);
}

// Registers that differ from `expected`, named, or empty.
std::string registerDifferences(const ExampleRegisters &got, const ExampleRegisters &expected)
{
    std::string out;
    for (int i = 0; i < 256; ++i) {
        if (got.bits[i] != expected.bits[i])
            out += " bit " + std::to_string(i) + "=" + std::to_string(got.bits[i]);
    }
    // Words are shown signed, so a stored 0xFF06 prints as -250, the form the command table uses.
    for (int i = 0; i < 64; ++i) {
        if (got.words[i] != expected.words[i])
            out += " word " + std::to_string(i) + "=" + std::to_string(std::int16_t(got.words[i]));
    }
    return out.empty() ? out : "registers differ:" + out;
}

} // namespace

Bytes bytesOf(const std::string &text)
{
#if defined(QUORVANE_QT4_LAYOUT)
    Bytes b;
    if (!b.assign(text.data(), int(text.size())))
        std::fprintf(stderr, "quorvane-check: out of memory\n");
    return b;
#else
    return QByteArray(text.data(), int(text.size()));
#endif
}

int frameDoneOf(const void *result)
{
    return int32At(result, offsetof(::ResultRecord, frameDone));
}

const Bytes &replyDataOf(const void *frame)
{
    return bytesAt(frame, offsetof(::FrameRecord, data));
}

std::int32_t replyLengthOf(const void *frame)
{
    return int32At(frame, offsetof(::FrameRecord, length));
}

std::string textOf(const Bytes &b)
{
    return std::string(b.constData(), std::size_t(b.size()));
}

// Only the pointer's type changes, so the Bytes must outlive the call that is given the result.
const QByteArray *hostBytes(const Bytes *bytes)
{
    return reinterpret_cast<const QByteArray *>(bytes);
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
            // Without the cast to unsigned char, a signed char such as 0xE9 would be widened to a
            // negative int and print as ffffffe9 instead of e9.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            out += hex;
        } else
            out += c;
    }
    return out;
}

// `count` goes to DataCom as given and may differ from the request's size. The reply is copied out
// of the frame at once, so the Outcome does not depend on the library's memory; with no frame,
// `replied` stays false and `length` stays -1.
Outcome send(const Api &api, const std::string &request, int count)
{
    const Bytes bytes = bytesOf(request);
    Outcome o;
    o.frameDone = frameDoneOf(api.DataCom(hostBytes(&bytes), count));
    if (const void *frame = api.ComCommunication()) {
        o.replied = true;
        o.reply = textOf(replyDataOf(frame));
        o.length = replyLengthOf(frame);
    }
    return o;
}

const std::vector<Command> &commands()
{
    // Replies follow from the ExampleRegisters presets, in tenths: 253 reads +25.3 and -5 reads
    // -00.5, while 1234 reads +23.4 and 123 reads 2.3, without their leading digit. A changed
    // preset therefore needs its reply changed here too.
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

std::string commandCase(const Api &api, const Command &c)
{
    ExampleRegisters regs, expected;
    // The library writes into these local arrays during DataCom, so a case that sends a request
    // must register its own areas first; those of an earlier case are gone.
    api.FlashLocalRegister(regs.bits, regs.words, 64);
    const std::string request(c.request);
    const Outcome o = send(api, request, int(request.size()));
    // `expected` starts from the same presets and gets just the marks and the set value, so a
    // write to any other bit or word shows up as a difference.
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

// `size` is explicit so that a request can hold zero bytes or be cut short; that many bytes must
// be readable at `request`.
std::string silentCase(const Api &api, const char *request, int size, int gate, int frameDone)
{
    ExampleRegisters regs, expected;
    // The gate goes into both copies, so that the case's own setting is not reported as a register
    // the library wrote.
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

std::string recordCase(const Api &api)
{
    const bool k32 = sizeof(void *) == 4;
    const Bytes nullBytes;
    const Text nullText;

    // The 0x5A fill makes stray writes visible: outside the three 4-byte fields at 40, 52 and 68,
    // a byte that no longer holds it fails the case.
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

    ExampleRegisters regs;
    api.FlashLocalRegister(regs.bits, regs.words, 64);
    const Bytes request = bytesOf("RTV1\r\n");
    const void *result = api.DataCom(hostBytes(&request), request.size());
    const auto *frame = static_cast<const unsigned char *>(api.ComCommunication());
    if (!frame)
        return kFail + "no reply to read";
    // With 8-byte pointers, the leading Bytes pushes the length from 4 to 8, and the later handles
    // move to multiples of 8.
    const std::size_t length = k32 ? 4 : 8, text1 = k32 ? 44 : 48, text2 = k32 ? 48 : 56,
                      bytes = k32 ? 76 : 88, size = k32 ? 92 : 112;
    if (textOf(bytesAt(frame)) != "+25.3 C$\r\n" || int32At(frame, length) != 10)
        return kFail + "FrameRecord data at 0 and length at " + std::to_string(length);
    if (handleAt(frame, text1) != handleAt(&nullText, 0) || handleAt(frame, text2) != handleAt(&nullText, 0)
        || handleAt(frame, bytes) != handleAt(&nullBytes, 0))
        return kFail + "FrameRecord Qt members are not Qt's null values";
    // The scan starts right after the length, so on 64-bit the padding at 12 to 15 must be zero as
    // well. The two texts are adjacent and are skipped as one range.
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
    // The scan ends where the Bytes begins; what follows that offset is not examined.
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
    // The old content is eight bytes long, so both a leftover length and leftover characters would
    // show against the six zeros expected for a count of 3.
    Bytes data = bytesOf("previous");
    if (api.GetRegisterData(0, 0, 0, 0, const_cast<QByteArray *>(hostBytes(&data)), 3) != 0 || textOf(data) != std::string(6, '\0'))
        return kFail + "GetRegisterData with 3 did not leave six zero bytes";
    int context = 0;
    api.RegistCallBackFuncIntf(&context, &context);
    if (api.SetRegisterData() != 0 || api.AddListReadVar() != 0 || api.AddListWriteVar() != 0
        || api.AddListOnceReadVar() != 0 || api.PLCAddressChangeIntef() != 0 || api.QueryFinishFlag() != 1)
        return kFail + "fixed results";
    return "GetRegisterData 6 zero bytes; QueryFinishFlag 1; the five others 0";
}

std::string constructorCase(const Api &api)
{
    const std::size_t size = sizeof(void *) == 4 ? 80 : 112, guard = 32;
    // The rear guard starts directly after the expected size, not at the end of the buffer: for 80
    // bytes it covers 112 to 143. A front guard of 32 keeps the object on the 16-byte alignment.
    alignas(16) unsigned char storage[guard + 112 + guard];
    // The fill is not zero, so a null comInfo afterwards shows that the constructor wrote it.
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

} // namespace check
