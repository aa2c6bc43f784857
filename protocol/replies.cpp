/*
 * Lays out reply lines as ASCII bytes in the caller's buffer. Each helper takes the next free
 * position and returns the one after its bytes, so the last value handed back is the reply's
 * length.
 */
#include "replies.h"

#include "frame.h"

#include <cstring>

namespace quorvane {

namespace {

int endFrame(char *out, int at, char end)
{
    out[at++] = end;
    out[at++] = kCR;
    out[at++] = kLF;
    return at;
}

// Leaves out the terminating zero; endFrame continues right after the text.
int putText(char *out, int at, const char *text)
{
    const int n = int(std::strlen(text));
    std::memcpy(out + at, text, n);
    return at + n;
}

// The decimal digit of `v` at `place` (1, 10, 100) as a character. Unsigned, so that
// the divisions by constants need no sign correction.
char decimal(unsigned v, unsigned place)
{
    // The remainder drops higher digits: 1253 at place 100 gives 12, then '2'.
    return digitChar(int(v / place % 10));
}

} // namespace

int ackReply(char *out)
{
    return endFrame(out, 0, '$');
}

int temperatureReply(qint16 tenths, char *out)
{
    // The magnitude of -32768 fits once widened.
    const unsigned m = tenths < 0 ? unsigned(-int(tenths)) : unsigned(tenths);
    // The sign comes from `tenths` because `m` has lost it; zero gets '+', and -32768 reads
    // "-76.8".
    out[0] = tenths < 0 ? '-' : '+';
    out[1] = decimal(m, 100);
    out[2] = decimal(m, 10);
    out[3] = '.';
    out[4] = decimal(m, 1);
    return endFrame(out, putText(out, 5, " C"), '$');
}

int flowReply(quint16 tenths, char *out)
{
    out[0] = decimal(tenths, 100);
    out[1] = decimal(tenths, 10);
    out[2] = '.';
    out[3] = decimal(tenths, 1);
    return endFrame(out, putText(out, 4, " L/min"), '$');
}

int pressureReply(quint16 tenths, char *out)
{
    out[0] = decimal(tenths, 10);
    out[1] = '.';
    out[2] = decimal(tenths, 1);
    return endFrame(out, putText(out, 3, " Bar"), '$');
}

int alarmCodeReply(const AlarmBits &b, char *out)
{
    out[0] = 'A';
    out[1] = 'M';
    out[2] = digitChar((b.b8 + 2 * b.b6) & 15);
    // The mask keeps digitChar within 0 to 15: a byte of 1 gives '8', 2 gives 16 and so '0'.
    out[3] = digitChar((8 * b.b7) & 15);
    out[4] = '0';
    out[5] = digitChar((8 * b.b1 + 2 * b.b2 + 4 * b.b3) & 15);
    return endFrame(out, 6, '$');
}

int statusReply(const AlarmBits &b, char *out)
{
    const bool any = b.b1 || b.b2 || b.b3 || b.b6 || b.b7 || b.b8;
    return endFrame(out, 0, any ? '!' : '$');
}

} // namespace quorvane
