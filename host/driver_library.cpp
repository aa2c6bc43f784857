#include "driver_library.h"

#include "tool_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace tools {

const QStringList &entryPointNames()
{
    static const QStringList names = QString("SetComInfo FlashLocalRegister RegistCallBackFuncIntf DataCom "
                                             "ComCommunication GetRegisterData SetRegisterData ReCreatReadVarList "
                                             "AddListReadVar AddListWriteVar AddListOnceReadVar "
                                             "PLCAddressChangeIntef QueryFinishFlag")
                                         .split(' ');
    return names;
}

QString libraryPath(bool given, const QString &option)
{
    if (given) {
        if (option.isEmpty())
            throw Fault{"bad --library '': the path of the library to load"};
        return option;
    }
#ifdef _WIN32
    const QString fileName = "Quorvane.dll";
#else
    const QString fileName = "Quorvane.so";
#endif
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
    if (QFileInfo(beside).exists())
        return beside;
    return QString::fromUtf8(QUORVANE_LIBRARY_PATH);
}

std::int32_t frameDone(const void *result)
{
    std::int32_t value;
    std::memcpy(&value, static_cast<const unsigned char *>(result) + 20, sizeof value);
    return value;
}

} // namespace tools
