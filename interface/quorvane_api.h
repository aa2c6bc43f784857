#ifndef QUORVANE_API_H
#define QUORVANE_API_H

// The driver's whole surface towards the host: thirteen plain functions, resolved
// by name. All of them act on the library's one driver object.

#include "export.h"
#include "host_records.h"

// Stores the host's settings record and fixes the three fields the link needs:
// 1 at offset 52, 0 at offset 40, 1 at offset 68. No other byte is touched.
QUORVANE_ENTRY void SetComInfo(ComInfo *info);

// Hands over the host's bit and word areas. Must happen before the first complete
// frame; a later call replaces the addresses. `count` is kept, not read.
QUORVANE_ENTRY void FlashLocalRegister(quint8 *bits, quint16 *words, qint32 count);

// Stores a callback and its context. The driver never calls or reads them.
QUORVANE_ENTRY void RegistCallBackFuncIntf(void *callback, void *context);

// Judges the host's received bytes: a complete frame is decoded, applied to the
// registers and answered with at most one queued reply. The reply queue is emptied
// on every call. Returns the driver's one ResultRecord (frameDone 1 for a complete
// frame, else 0); its address never changes.
QUORVANE_ENTRY ResultRecord *DataCom(const QByteArray *received, qint32 count);

// The reply queued by the latest DataCom call, or null. It stays valid and unchanged
// until the next DataCom call; the host reads it in place and never releases it.
QUORVANE_ENTRY FrameRecord *ComCommunication();

// Leaves `data` holding 2 * count zero bytes (empty for count <= 0). Returns 0.
QUORVANE_ENTRY qint32 GetRegisterData(qint32, qint32, qint32, qint32, QByteArray *data, qint32 count);

// Empties a non-empty host list and returns 1; returns 0 for an empty one.
QUORVANE_ENTRY qint32 ReCreatReadVarList(QList<VarRecord> *list);

// Parts of the host's common driver interface that this driver does not use.
QUORVANE_ENTRY qint32 SetRegisterData();
QUORVANE_ENTRY qint32 AddListReadVar();
QUORVANE_ENTRY qint32 AddListWriteVar();
QUORVANE_ENTRY qint32 AddListOnceReadVar();
QUORVANE_ENTRY qint32 PLCAddressChangeIntef();
QUORVANE_ENTRY qint32 QueryFinishFlag();  // always 1: the driver never has work pending

#endif
