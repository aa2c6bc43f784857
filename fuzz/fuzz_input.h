// How a fuzz input is read: the host's register presets, then a run of DataCom calls.
// The seed generator writes inputs in the same format, so both share this header.
//
//   header  alarm bytes 1, 2, 3, 6, 7, 8          6 bytes
//           words 0, 2, 4, 6, 20, 21 (LE)        12 bytes
//   call    mode                                  1 byte   (CountMode in bits 0-1)
//           count (LE, signed)                    4 bytes
//           gate byte (bit register 100)          1 byte
//           payload length                        1 byte
//           payload                               that many bytes
//   ... further calls, up to kMaxCalls
//
// Bytes past the end of the input read as 0, so every input is a valid one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

enum CountMode : std::uint8_t {
    ExactCount = 0,   // count = size of the array
    NearCount = 1,    // count = size + the count field's low byte, signed
    RawCount = 2,     // count = the count field as it stands
    NullArray = 3,    // no bytes at all (bit 2: a null pointer rather than a null QByteArray)
};

const std::uint8_t kNullPointerFlag = 0x04;

const int kAlarmBits[6] = {1, 2, 3, 6, 7, 8};
const int kPresetWords[6] = {0, 2, 4, 6, 20, 21};
const std::size_t kHeaderSize = 6 + 2 * 6;
const int kMaxCalls = 16;

class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word()
    {
        const std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | (byte() << 8));
    }
    std::int32_t int32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(byte()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    // Up to n bytes; fewer when the input ends first.
    const std::uint8_t *take(std::size_t n, std::size_t *got)
    {
        const std::size_t left = at_ < size_ ? size_ - at_ : 0;
        *got = n < left ? n : left;
        const std::uint8_t *p = data_ + (at_ < size_ ? at_ : size_);
        at_ += *got;
        return p;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Writers for the seed generator.
inline void putWord(std::string &out, std::uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

inline void putHeader(std::string &out, const std::uint8_t (&alarms)[6], const std::uint16_t (&words)[6])
{
    for (std::uint8_t a : alarms)
        out += char(a);
    for (std::uint16_t w : words)
        putWord(out, w);
}

inline void putCall(std::string &out, std::uint8_t mode, std::int32_t count, std::uint8_t gate,
                    const std::string &payload)
{
    out += char(mode);
    const std::uint32_t c = static_cast<std::uint32_t>(count);
    for (int i = 0; i < 4; ++i)
        out += char((c >> (8 * i)) & 0xFF);
    out += char(gate);
    out += char(payload.size() & 0xFF);
    out += payload.substr(0, 255);
}

} // namespace fuzz
