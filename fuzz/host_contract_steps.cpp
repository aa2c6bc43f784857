// The host's actions, one per entry point or host habit, each checking what its call
// returned against README.md; what the call did to the host's side is checked after
// every step (Host::checkHostSide).

#include "host_contract.h"

#include <climits>
#include <cstring>

namespace contract {

// Does nothing while a library is held, so start(), endInput() and a drawn "load" step can all
// call it. A failed first load leaves lib null for start() to report; once DataCom's address has
// been recorded, a failed load is a violation and aborts.
void Host::load()
{
    if (lib)
        return;
    lib.reset(new harness::Library());
    if (!lib->loaded() || !lib->missing().empty()) {
        std::fprintf(stderr, "host_contract_fuzz: cannot load %s: %s\n", harness::libraryPath().c_str(),
                     lib->loaded() ? "an entry point is missing" : lib->error().c_str());
        lib.reset();
        if (dataComAddress)
            violation("the library does not load again");
        return;
    }
    api = &lib->api;
#if defined(QUORVANE_UNDER_LIBFUZZER)
    // libFuzzer keeps reading the coverage counters of the library's first mapping.
    if (dataComAddress && reinterpret_cast<void *>(api->DataCom) != dataComAddress)
        violation("the library came back at another address, where libFuzzer cannot follow it");
#endif
    // The new mapping has been given no areas, so expectedAnswer predicts no reply until
    // handOverAreas runs. The host's own bits and words blocks stay allocated, and their contents
    // carry over to that hand-over.
    areasGiven = false;
    result = nullptr;
    frame = nullptr;
    check(api->ComCommunication() == nullptr, "a reply queued in a library just loaded");
}

void Host::unload()
{
    if (!lib)
        return;
    // The record belongs to the library, so the pointer is dropped before the library goes; steps
    // that touch the reply test it for null.
    frame = nullptr;
    lib.reset();
    api = nullptr;
    check(!harness::stillLoaded(harness::libraryPath()), "the library is still mapped after unloading");
    // Nothing of the driver's is left to hold the host's raw bytes.
    releaseReplyRoom();
}

void Host::handOverAreas()
{
    // The mode byte is consumed even with no library loaded. After a reload areasGiven is false,
    // so a mode that would repeat the same areas falls through and hands over new ones.
    const std::uint8_t mode = in.byte();
    if (!lib)
        return;
    if (mode % 4 == 0 && areasGiven) {
        // The same areas once more.
        api->FlashLocalRegister(bits.at<std::uint8_t>(kGuard), words.at<std::uint16_t>(kGuard), in.int32());
        return;
    }
    // Sizes run from the minimum to 255 above it. Mode 0x31 followed by bytes 5 and 2 gives five
    // extra bit registers and two extra words, the latter taking four bytes.
    const int nBits = kMinBitCount + (mode & 0x10 ? in.byte() : 0);
    const int nWords = kMinWordCount + (mode & 0x20 ? in.byte() : 0);
    Block b, w;
    b.make(kGuard + nBits + kGuard, 0xA5);
    w.make(kGuard + 2 * nWords + kGuard, 0xA5);
    // Unmapped registers hold a pattern, so that any write to them shows.
    for (int i = 0; i < nBits; ++i)
        b.set(kGuard + i, i < kMinBitCount ? bits.p[kGuard + i] : 0x3C);
    // Counted in bytes, two to a word. The mapped words are copied from the old area, so register
    // values survive the change of block.
    for (int i = 0; i < 2 * nWords; ++i)
        w.set(kGuard + i, i < 2 * kMinWordCount ? words.p[kGuard + i] : 0x3C);
    // The new addresses go in before the old blocks are retired, so the driver is not left holding
    // freed areas. The last argument is any int32 from the input, unrelated to the real size.
    api->FlashLocalRegister(b.at<std::uint8_t>(kGuard), w.at<std::uint16_t>(kGuard), in.int32());
    // The old areas stay the host's: kept unchanged, or freed.
    retire(bits, mode & 0x40);
    // With bit 0x40 the old block moves to the retired list and is compared after every step;
    // without it the block is freed at once.
    retire(words, mode & 0x40);
    // Block has no destructor and copies as a plain pointer, so this assignment passes ownership
    // on. b and w must not be released afterwards.
    bits = b;
    words = w;
    bitCount = nBits;
    wordCount = nWords;
    areasGiven = true;
}

void Host::setComInfo()
{
    const std::uint8_t mode = in.byte();
    if (!lib)
        return;
    // The low two bits choose: 0 passes null, 1 passes the current record again if there is one,
    // and anything else makes a new one. After a null call the earlier record stays in comInfo and
    // is still checked.
    if (mode % 4 == 0) {
        api->SetComInfo(nullptr);
        return;
    }
    if (mode % 4 != 1 || !comInfo.p) {
        retire(comInfo, mode & 0x40);
        comInfo.make(sizeof(ComInfo) + in.byte() % 16, in.byte());
    }
    api->SetComInfo(reinterpret_cast<ComInfo *>(comInfo.p));
    const std::int32_t values[3] = {0, 1, 1};
    const std::size_t offsets[3] = {40, 52, 68};
    for (int i = 0; i < 3; ++i) {
        std::int32_t v;
        std::memcpy(&v, comInfo.p + offsets[i], 4);
        check(v == values[i], "SetComInfo: a field at 40, 52 or 68 not 0, 1, 1");
        // The image is updated for these three fields alone, so checkHostSide reports a change to
        // any other byte of the record.
        std::memcpy(comInfo.image.data() + offsets[i], &values[i], 4);
    }
}

// Touches the host's own blocks and makes no library call, so it also works while the library is
// unloaded. Block::set writes memory and image together, which keeps these changes from looking
// like the driver's.
void Host::writeRegisters()
{
    const std::uint8_t what = in.byte();
    const std::uint8_t value = in.byte();
    switch (what % 4) {
    case 0: {
        // About half the draws open the gate. 2 and 255 are there because expectedAnswer takes
        // exactly 1 as open.
        static const int gates[] = {0, 1, 1, 1, 2, 255};
        bits.set(kGuard + kGateBit, std::uint8_t(gates[value % 6]));
        break;
    }
    case 1: {
        static const int alarms[] = {kAlarm1Bit, kAlarm2Bit, kAlarm3Bit, kAlarm6Bit, kAlarm7Bit, kAlarm8Bit};
        // Bits above the low two of `what` pick the register: 9 selects case 1 and entry 2,
        // kAlarm3Bit. A value of 0x83 is stored as 131, while 0x07 becomes 1. Values above 1 make
        // RAM1's reply checked by shape rather than byte for byte.
        bits.set(kGuard + alarms[what / 4 % 6], value & 0x80 ? value : value & 1);
        break;
    }
    case 2: {
        static const int read[] = {kRti1TemperatureWord, kRtv1TemperatureWord, kRpv1PressureWord,
                                   kRfv1FlowWord, kRts1TemperatureWord, kSetValueWord};
        // The low byte goes first: 0x2C then 0x01 makes 300 on a little-endian machine, which a
        // temperature request must report as "+30.0 C$".
        const std::size_t at = kGuard + 2 * read[what / 4 % 6];
        words.set(at, value);
        words.set(at + 1, in.byte());
        break;
    }
    default:
        // The host's logic clears the marks and requests.
        for (const RegisterInfo &r : kRegisterMap) {
            // With the mark back at 0, the next request has to set it again; left at 1, a missing
            // write would go unnoticed.
            if (r.area == BitArea && r.access == SetToOneAccess)
                bits.set(kGuard + r.index, 0);
        }
        break;
    }
}

void Host::dataCom()
{
    const std::string bytes = payload();
    const std::int32_t n = std::int32_t(bytes.size());
    // Drawn separately from the payload, so it may be negative or larger than the array.
    const std::int32_t c = count(n);
    const std::uint8_t kind = in.byte();
    if (!lib)
        return;

    // The host's array: exact-size raw bytes (a read past them is a sanitizer's
    // report), an array of its own, one shared with a second holder, null, no address.
    Block raw;
    raw.make(bytes.size(), 0);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        raw.set(i, static_cast<unsigned char>(bytes[i]));
    QByteArray received, second;
    const QByteArray *argument = &received;
    switch (kind % 5) {
    // fromRawData does not copy, so `received` points straight into `raw` and must be let go
    // before `raw` is released.
    case 0: received = QByteArray::fromRawData(reinterpret_cast<char *>(raw.p), n); break;
    case 1: received = QByteArray(bytes.data(), n); break;
    // Both arrays share one buffer, so a detach of `received` shows as differing data pointers
    // after the call.
    case 2: received = QByteArray(bytes.data(), n); second = received; break;
    case 3: break;
    default: argument = nullptr; break;
    }
    const bool given = kind % 5 <= 2;
    const char *shown = received.constData();
    // Worked out before the call, from the registers as the driver will find them. A null array or
    // null pointer is passed as no bytes, which never completes a frame whatever the count.
    const Answer answer = expectedAnswer(given ? bytes.data() : nullptr, given ? n : 0, c,
                                         bits.at<std::uint8_t>(kGuard), words.at<std::uint16_t>(kGuard),
                                         areasGiven);

    const auto *r = static_cast<const ResultRecord *>(api->DataCom(argument, c));
    // The first call of this step after a load fixes the record's address; later calls must return
    // the same one until the next load.
    if (!result)
        result = r;
    check(r == result, "DataCom returned another record's address");
    check(r->frameDone == (answer.frameDone ? 1 : 0),
          answer.frameDone ? "a complete frame, frameDone not 1" : "no complete frame, frameDone not 0");
    check(allZero(r->hostFields0, sizeof r->hostFields0) && allZero(r->hostFields32, sizeof r->hostFields32),
          "a plain field of the result record is not zero");
    check(r->hostText1.isNull() && r->hostText2.isNull() && r->hostBytes.isNull(),
          "a Qt member of the result record is not Qt's null value");
    check(received.constData() == shown && received.size() == (given ? n : 0)
              && (!given || received == QByteArray(bytes.data(), n)),
          "the host's byte array changed");
    check(!given || kind % 5 != 2 || second.constData() == received.constData(),
          "the host's shared array was detached");
    check(raw.intact(), "the host's raw bytes changed");
    received = QByteArray();
    raw.release();

    // What the host assigned into the record went with this call.
    releaseReplyRoom();
    hostWroteRecord = false;
    checkReply(answer);
}

// The queued reply, the registers it wrote and those it may not have.
void Host::checkReply(const Answer &answer)
{
    frame = static_cast<FrameRecord *>(api->ComCommunication());
    check(!answer.replies || frame != nullptr, "no reply to a request that must be answered");
    check(answer.replies || frame == nullptr, "a reply to bytes that may not be answered");
    if (frame) {
        // An independent copy, which replyAgain compares with the record until the host writes
        // into it.
        frameBytes.assign(frame->data.constData(), std::size_t(frame->data.size()));
        check(frame->length == frame->data.size(), "the reply's length is not its data's size");
        if (answer.replyExact)
            check(frameBytes == answer.reply, ("the reply is not \"" + answer.reply + "\"").c_str());
        else
            check(alarmCodeShape(frameBytes), "the alarm code reply has no alarm code's shape");
        check(allZero(frame->hostFields8, sizeof frame->hostFields8)
                  && allZero(frame->hostFields52, sizeof frame->hostFields52)
                  && allZero(frame->hostFields80, sizeof frame->hostFields80),
              "a plain field of the reply record is not zero");
        check(frame->hostText1.isNull() && frame->hostText2.isNull() && frame->hostBytes.isNull(),
              "a Qt member of the reply record is not Qt's null value");
    }
    // Marks go into the image, not the memory: the driver must have written the 1 itself. The
    // comparison after the step then catches both a missing mark and a write nobody asked for.
    for (int m : answer.marks)
        bits.image[kGuard + m] = 1;
    if (answer.setsValue) {
        // The set value works the same way: "SET1 12.5" with CR LF puts 125 in the image, and the
        // driver's word must match it.
        const std::size_t at = kGuard + 2 * kSetValueWord;
        if (answer.setValue) {
            const std::uint16_t v = std::uint16_t(*answer.setValue);
            std::memcpy(words.image.data() + at, &v, 2);
        } else {
            std::memcpy(words.image.data() + at, words.p + at, 2);  // any value: the README leaves it open
        }
    }
}

void Host::replyAgain()
{
    if (!lib)
        return;
    // Asking again must not consume or replace the reply; when none was queued, null must come
    // back again.
    auto *again = static_cast<FrameRecord *>(api->ComCommunication());
    check(again == frame, "ComCommunication gave another record before the next DataCom");
    if (frame && !hostWroteRecord)
        check(std::string(frame->data.constData(), std::size_t(frame->data.size())) == frameBytes,
              "the queued reply changed before the next DataCom");
}

void Host::writeIntoReply()
{
    const std::uint8_t what = in.byte();
    const std::uint8_t value = in.byte();
    if (!frame)
        return;
    // Stops replyAgain from comparing the contents, which are the host's from here until the next
    // DataCom. The address is still compared.
    hostWroteRecord = true;
    switch (what % 6) {
    // Ranges from -128 to 127, so the length can be negative or disagree with the data.
    case 0: frame->length = std::int8_t(value); break;
    case 1: frame->hostFields8[value % 9] = value; frame->hostFields80[value % 3] = -value; break;
    case 2: frame->hostText1 = QString::fromLatin1("note"); frame->hostBytes = QByteArray("host"); break;
    case 3: frame->data = QByteArray(value % 80, 'h'); break;
    case 4:
        // Raw bytes of the host's, which the driver must never write.
        hostRaw.make(value % 40 + 1, 'r');
        // The record now refers to hostRaw without owning it, so the block has to live until the
        // next DataCom or an unload has dropped the reference.
        frame->data = QByteArray::fromRawData(reinterpret_cast<char *>(hostRaw.p), int(hostRaw.size));
        break;
    default: frame->data = QByteArray(); break;
    }
    // Copies after the write, so the kept array holds what the host just assigned.
    if (what & 0x80)
        keepCopy();
}

void Host::keepReply()
{
    const std::uint8_t how = in.byte();
    // One draw in four drops the oldest copy, making room under keepCopy's limit of eight; with
    // nothing kept it takes a copy instead.
    if (how % 4 == 3 && !kept.empty())
        kept.erase(kept.begin());
    else
        keepCopy();
}

// A copy of raw bytes is those bytes, which go when the host frees them: not kept.
void Host::keepCopy()
{
    if (!frame || kept.size() >= 8 || (hostRaw.p && frame->data.constData() == reinterpret_cast<char *>(hostRaw.p)))
        return;
    // The QByteArray shares its buffer with the record while the string holds separate bytes, so a
    // driver writing the reply in place would be caught by checkHostSide.
    kept.push_back({frame->data, std::string(frame->data.constData(), std::size_t(frame->data.size()))});
}

} // namespace contract
