// The thirteen exported functions: thin forwards to the one driver object. Each first
// call binds the host's Qt (driver.h).

#include "../interface/quorvane_api.h"

#include "driver.h"

#include <climits>

using quorvane::bindOnFirstCall;
using quorvane::driverView;
using quorvane::hostView;

void SetComInfo(ComInfo *info)
{
    bindOnFirstCall();
    // The address is kept as given, null included: nothing reads it, and the driver
    // then holds no earlier record the host may have released. Nothing is written
    // through a null.
    quorvane::instance.comInfo = info;
    if (!info)
        return;
    info->fieldAt52 = 1;
    info->fieldAt40 = 0;
    info->fieldAt68 = 1;
}

void FlashLocalRegister(quint8 *bits, quint16 *words, qint32 count)
{
    bindOnFirstCall();
    quorvane::HostLinks &links = quorvane::links;
    links.registers.bits = bits;
    links.registers.words = words;
    links.localCount = count;
}

void RegistCallBackFuncIntf(void *callback, void *context)
{
    bindOnFirstCall();
    quorvane::links.callback = callback;
    quorvane::links.callbackContext = context;
}

// The host calls DataCom after every read, most often with partial data, whose path
// is a dozen instructions. Starting the function on a 64-byte boundary keeps that
// path in one fetch block wherever the linker places it: 4.0 ns here, against up to
// 4.7 ns for the same code at other offsets.
#if defined(__GNUC__)
__attribute__((aligned(64)))
#endif
ResultRecord *DataCom(const QByteArray *received, qint32 count)
{
    return hostView(quorvane::dataCom(driverView(received), count));
}

FrameRecord *ComCommunication()
{
    return hostView(quorvane::comCommunication());
}

qint32 GetRegisterData(qint32, qint32, qint32, qint32, QByteArray *data, qint32 count)
{
    bindOnFirstCall();
    // Without the host's Qt its array cannot be touched.
    if (!data || !quorvane::qt::bound())
        return 0;
    quorvane::qt::Bytes &bytes = *driverView(data);
    bytes.clear();
    const qint64 size = 2 * qint64(count);
    if (size <= 0 || size > INT_MAX) {
        bytes = quorvane::qt::emptyBytes();  // empty, yet not null
        return 0;
    }
    // Memory running out leaves the array empty.
    if (!quorvane::qt::fillZeros(bytes, int(size)))
        bytes = quorvane::qt::emptyBytes();
    return 0;
}

qint32 ReCreatReadVarList(QList<VarRecord> *list)
{
    bindOnFirstCall();
    if (!list || !quorvane::qt::bound())
        return 0;
    quorvane::qt::List<quorvane::VarRecord> &records = *driverView(list);
    if (records.isEmpty())
        return 0;
    // As assigning an empty list: the records go when no other list shares them.
    records.clear();
    return 1;
}

// The host's common driver interface has these too; this driver does not use them.
qint32 SetRegisterData() { bindOnFirstCall(); return 0; }
qint32 AddListReadVar() { bindOnFirstCall(); return 0; }
qint32 AddListWriteVar() { bindOnFirstCall(); return 0; }
qint32 AddListOnceReadVar() { bindOnFirstCall(); return 0; }
qint32 PLCAddressChangeIntef() { bindOnFirstCall(); return 0; }
qint32 QueryFinishFlag() { bindOnFirstCall(); return 1; }
