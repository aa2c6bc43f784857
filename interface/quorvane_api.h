#ifndef QUORVANE_API_H
#define QUORVANE_API_H

// The driver's whole surface towards the host: thirteen plain functions, resolved
// by name. All of them act on the library's one driver object.
//
// What the host must keep to:
// - One thread at a time. The driver takes no lock, by design, and none is to be
//   added: the host calls every entry point from its communication loop. Two threads
//   in DataCom at once corrupt the reply record.
// - The areas handed to FlashLocalRegister hold at least 101 bit bytes (the gate is
//   bit 100) and 22 words (the last one read is word 21). The count passed with them
//   is not read, so a smaller area is read and written past its end.
// - One request per DataCom call, from the first byte. Two requests gathered into
//   one array, or a stray CR LF left before a request, make a frame of no known
//   shape: it is consumed (frameDone 1) and answered with silence.
// - The sign of a "SET1" value is the frame's size alone: 11 bytes carry a value of
//   zero or above, 12 bytes zero or below, whatever the bytes say. Unpadded values
//   land on the other side: "SET1 -5.0" (11 bytes) stores +50, "SET1 125.0"
//   (12 bytes) stores -250.
// - A null record, list or byte array address is refused without harm: nothing is
//   written through it and the neutral result (0) comes back.

#include "export.h"
#include "host_records.h"

// Stores the host's settings record and fixes the three fields the link needs:
// 1 at offset 52, 0 at offset 40, 1 at offset 68. No other byte is touched. A null
// address is stored as given and nothing is written.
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
// Whatever the host writes into the record goes with the next DataCom call, an
// array it assigns to `data` included: the record keeps a reply's worth of room.
QUORVANE_ENTRY FrameRecord *ComCommunication();

// Leaves `data` holding 2 * count zero bytes (empty for count <= 0). Returns 0.
// When 2 * count does not fit 32 bits, or the bytes cannot be allocated, `data` is
// left empty (Qt's shared empty array, not null) and no exception reaches the host.
QUORVANE_ENTRY qint32 GetRegisterData(qint32, qint32, qint32, qint32, QByteArray *data, qint32 count);

// Empties a non-empty host list and returns 1; returns 0 for an empty one (or null).
QUORVANE_ENTRY qint32 ReCreatReadVarList(QList<VarRecord> *list);

// Parts of the host's common driver interface that this driver does not use.
QUORVANE_ENTRY qint32 SetRegisterData();
QUORVANE_ENTRY qint32 AddListReadVar();
QUORVANE_ENTRY qint32 AddListWriteVar();
QUORVANE_ENTRY qint32 AddListOnceReadVar();
QUORVANE_ENTRY qint32 PLCAddressChangeIntef();
QUORVANE_ENTRY qint32 QueryFinishFlag();  // always 1: the driver never has work pending

#endif
