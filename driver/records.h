#ifndef QUORVANE_RECORDS_H
#define QUORVANE_RECORDS_H

// The host's records (interface/host_records.h) with their Qt members as the driver
// handles them (qt_values.h). The same bytes: every member sits where the host's
// declaration puts it, checked below, so a host record's address is used as one of
// these.

#include "qt_values.h"
#include "../interface/host_records.h"

namespace quorvane {

struct FrameRecord {
    qt::Bytes data;
    qint32 length;
    qint32 hostFields8[9];
    qt::Text hostText1;
    qt::Text hostText2;
    qint32 hostFields52[6];
    qt::Bytes hostBytes;
    qint32 hostFields80[3];
};

struct ResultRecord {
    unsigned char hostFields0[20];
    qint32 frameDone;
    qt::Text hostText1;
    qt::Text hostText2;
    unsigned char hostFields32[24];
    qt::Bytes hostBytes;
};

struct VarRecord {
    quint8 hostFlags[4];
    qt::Text hostText1;
    qt::Text hostText2;
    qt::Text hostText3;
    qint32 hostField16;
};

inline ::ResultRecord *hostView(ResultRecord *r) { return reinterpret_cast< ::ResultRecord *>(r); }
inline ::FrameRecord *hostView(FrameRecord *r) { return reinterpret_cast< ::FrameRecord *>(r); }
inline const qt::Bytes *driverView(const QByteArray *b) { return reinterpret_cast<const qt::Bytes *>(b); }
inline qt::Bytes *driverView(QByteArray *b) { return reinterpret_cast<qt::Bytes *>(b); }
inline qt::List<VarRecord> *driverView(QList< ::VarRecord> *l) { return reinterpret_cast<qt::List<VarRecord> *>(l); }

} // namespace quorvane

#define QUORVANE_SAME_OFFSET(record, member)                                                      \
    static_assert(offsetof(quorvane::record, member) == offsetof(::record, member),                \
                  #record "::" #member " where the host has it")

QUORVANE_SAME_OFFSET(FrameRecord, data);
QUORVANE_SAME_OFFSET(FrameRecord, length);
QUORVANE_SAME_OFFSET(FrameRecord, hostFields8);
QUORVANE_SAME_OFFSET(FrameRecord, hostText1);
QUORVANE_SAME_OFFSET(FrameRecord, hostText2);
QUORVANE_SAME_OFFSET(FrameRecord, hostFields52);
QUORVANE_SAME_OFFSET(FrameRecord, hostBytes);
QUORVANE_SAME_OFFSET(FrameRecord, hostFields80);
QUORVANE_SAME_OFFSET(ResultRecord, frameDone);
QUORVANE_SAME_OFFSET(ResultRecord, hostText1);
QUORVANE_SAME_OFFSET(ResultRecord, hostText2);
QUORVANE_SAME_OFFSET(ResultRecord, hostFields32);
QUORVANE_SAME_OFFSET(ResultRecord, hostBytes);
QUORVANE_SAME_OFFSET(VarRecord, hostText1);
QUORVANE_SAME_OFFSET(VarRecord, hostText2);
QUORVANE_SAME_OFFSET(VarRecord, hostText3);
QUORVANE_SAME_OFFSET(VarRecord, hostField16);

#undef QUORVANE_SAME_OFFSET

static_assert(sizeof(quorvane::qt::Bytes) == sizeof(QByteArray) && sizeof(quorvane::qt::Text) == sizeof(QString)
                  && sizeof(quorvane::qt::List<quorvane::VarRecord>) == sizeof(QList< ::VarRecord>),
              "one handle per Qt member");
static_assert(sizeof(quorvane::FrameRecord) == sizeof(::FrameRecord), "FrameRecord size");
static_assert(sizeof(quorvane::ResultRecord) == sizeof(::ResultRecord), "ResultRecord size");
static_assert(sizeof(quorvane::VarRecord) == sizeof(::VarRecord), "VarRecord size");

#endif
