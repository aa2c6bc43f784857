#ifndef QUORVANE_HOST_RECORDS_H
#define QUORVANE_HOST_RECORDS_H

// Records whose layout the host defines and passes by address. They are an exchange
// format: members, order and plain-field widths are the host's. The offsets bind in
// the host's 32-bit layout (pointers and Qt handles 4 bytes); on an 8-byte-pointer
// build the same members keep natural alignment. Every offset is checked below.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstddef>

// Communication settings. The driver fixes three 32-bit fields and nothing else;
// what they mean is the host's business, so they are named by their offset.
struct ComInfo {
    unsigned char hostFields0[40];
    qint32 fieldAt40;               // set to 0
    unsigned char hostFields44[8];
    qint32 fieldAt52;               // set to 1
    unsigned char hostFields56[12];
    qint32 fieldAt68;               // set to 1
};

// One outgoing frame: `data` holds the reply bytes and `length` their count.
struct FrameRecord {
    QByteArray data;
    qint32 length;
    qint32 hostFields8[9];
    QString hostText1;
    QString hostText2;
    qint32 hostFields52[6];
    QByteArray hostBytes;
    qint32 hostFields80[3];
};

// What DataCom answers. Only frameDone is ever written by the driver.
struct ResultRecord {
    unsigned char hostFields0[20];
    qint32 frameDone;
    QString hostText1;
    QString hostText2;
    unsigned char hostFields32[24];
    QByteArray hostBytes;
};

// An entry of the host's read-variable list; the driver only ever releases these.
struct VarRecord {
    quint8 hostFlags[4];
    QString hostText1;
    QString hostText2;
    QString hostText3;
    qint32 hostField16;
};

namespace quorvane {
namespace layout {

const bool kPointers32 = sizeof(void *) == 4;

// Offset in the host's 32-bit layout, or the naturally aligned one with 8-byte handles.
constexpr std::size_t at(std::size_t offset32, std::size_t offset64)
{
    return kPointers32 ? offset32 : offset64;
}

} // namespace layout
} // namespace quorvane

static_assert(sizeof(QByteArray) == sizeof(void *) && sizeof(QString) == sizeof(void *),
              "Qt value types must be single pointer-sized handles");

static_assert(sizeof(ComInfo) == 72, "ComInfo size");
static_assert(offsetof(ComInfo, fieldAt40) == 40, "ComInfo field at 40");
static_assert(offsetof(ComInfo, fieldAt52) == 52, "ComInfo field at 52");
static_assert(offsetof(ComInfo, fieldAt68) == 68, "ComInfo field at 68");

static_assert(offsetof(FrameRecord, data) == 0, "FrameRecord::data");
static_assert(offsetof(FrameRecord, length) == quorvane::layout::at(4, 8), "FrameRecord::length");
static_assert(offsetof(FrameRecord, hostFields8) == quorvane::layout::at(8, 12), "FrameRecord host fields");
static_assert(offsetof(FrameRecord, hostText1) == quorvane::layout::at(44, 48), "FrameRecord first QString");
static_assert(offsetof(FrameRecord, hostText2) == quorvane::layout::at(48, 56), "FrameRecord second QString");
static_assert(offsetof(FrameRecord, hostFields52) == quorvane::layout::at(52, 64), "FrameRecord host fields");
static_assert(offsetof(FrameRecord, hostBytes) == quorvane::layout::at(76, 88), "FrameRecord QByteArray");
static_assert(offsetof(FrameRecord, hostFields80) == quorvane::layout::at(80, 96), "FrameRecord host fields");
static_assert(sizeof(FrameRecord) == quorvane::layout::at(92, 112), "FrameRecord size");

static_assert(offsetof(ResultRecord, frameDone) == 20, "ResultRecord::frameDone");
static_assert(offsetof(ResultRecord, hostText1) == 24, "ResultRecord first QString");
static_assert(offsetof(ResultRecord, hostText2) == quorvane::layout::at(28, 32), "ResultRecord second QString");
static_assert(offsetof(ResultRecord, hostFields32) == quorvane::layout::at(32, 40), "ResultRecord host fields");
static_assert(offsetof(ResultRecord, hostBytes) == quorvane::layout::at(56, 64), "ResultRecord QByteArray");
static_assert(sizeof(ResultRecord) == quorvane::layout::at(60, 72), "ResultRecord size");

static_assert(offsetof(VarRecord, hostText1) == quorvane::layout::at(4, 8), "VarRecord first QString");
static_assert(offsetof(VarRecord, hostText2) == quorvane::layout::at(8, 16), "VarRecord second QString");
static_assert(offsetof(VarRecord, hostText3) == quorvane::layout::at(12, 24), "VarRecord third QString");
static_assert(offsetof(VarRecord, hostField16) == quorvane::layout::at(16, 32), "VarRecord host field");
static_assert(sizeof(VarRecord) == quorvane::layout::at(20, 40), "VarRecord size");

#endif
