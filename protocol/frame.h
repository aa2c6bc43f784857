#ifndef QUORVANE_FRAME_H
#define QUORVANE_FRAME_H

// Request frames are short ASCII lines ending in CR LF. The driver keeps nothing
// between calls: each judgement looks only at the bytes it is given.

namespace quorvane {

const char kCR = 13;
const char kLF = 10;

// Shortest frame: four keyword bytes and CR LF.
const int kMinFrameCount = 6;

// Frame shapes, told apart by the size of the received array.
const int kShortFrameSize = 6;        // keyword CR LF
const int kSetPositiveFrameSize = 11; // "SET1" with a value of zero or above
const int kSetNegativeFrameSize = 12; // "SET1" with a value of zero or below

const int kKeywordLength = 4;

// Longest reply layout (flow: "dd.d L/min$" CR LF).
const int kMaxReplyLength = 13;

// Room the driver gives a reply to be written into: the longest, with space to spare
// for the terminating zero of the byte array that carries it.
const int kReplyRoom = 16;
static_assert(kReplyRoom > kMaxReplyLength, "a reply and its terminating zero fit the room");

// True when the first `count` of the `size` bytes end a whole frame: more than five
// bytes, the last two CR LF. A count past the bytes actually given, or negative,
// never completes a frame, so nothing is read beyond them.
inline bool isFrameComplete(const char *bytes, int size, int count)
{
    return count >= kMinFrameCount && count <= size
        && bytes[count - 2] == kCR && bytes[count - 1] == kLF;
}

// Value of one digit byte of a set-value frame, the byte read as signed:
// "0".."?" give 0..15, "A" and later letters give 10 and more, "@" and
// everything below "0" (bytes 128 to 255 included) give 0.
inline int digitValue(char c)
{
    const int v = static_cast<signed char>(c);
    if (v < '0' || v == '@')
        return 0;
    return v < '@' ? v - '0' : v - ('A' - 10);
}

// One character for a value 0 to 15: "0".."9", then "A".."F".
inline char digitChar(int v)
{
    return static_cast<char>(v < 10 ? '0' + v : 'A' - 10 + v);
}

} // namespace quorvane

#endif
