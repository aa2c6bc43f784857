#ifndef QUORVANE_REPLIES_H
#define QUORVANE_REPLIES_H

// Reply layouts. Each fills `out` from position 0 and returns the byte count; none
// reads a register, so the layouts are the whole contract with the master.

#include <QtCore/QtGlobal>

namespace quorvane {

// "$" CR LF: a control command was applied.
int ackReply(char *out);

// "+25.3 C$" CR LF (10 bytes). Tenths of a degree; thousands and above are dropped.
int temperatureReply(qint16 tenths, char *out);

// "23.4 L/min$" CR LF (13 bytes). Tenths of a litre per minute; thousands dropped.
int flowReply(quint16 tenths, char *out);

// "2.3 Bar$" CR LF (10 bytes). Tenths of a bar; hundreds and above dropped.
int pressureReply(quint16 tenths, char *out);

// Alarm bytes as the master numbers them; any non-zero byte counts as set for status.
struct AlarmBits {
    quint8 b1, b2, b3, b6, b7, b8;
};

// "AM3808$" CR LF (9 bytes): bits 8 and 6 at position 2, bit 7 at position 3,
// bits 1, 2 and 3 at position 5, each sum masked to 4 bits.
int alarmCodeReply(const AlarmBits &bits, char *out);

// "!" CR LF when any alarm byte is non-zero, else "$" CR LF (3 bytes).
int statusReply(const AlarmBits &bits, char *out);

} // namespace quorvane

#endif
