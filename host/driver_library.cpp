/*
 * Settles which library file to load and binds its functions, the work shared by the platforms'
 * loaders. libraryPath picks the file; the DriverLibrary constructor loads it and passes its
 * symbol lookup to bindEntryPoints, and missingEntryPoints words the Fault for names not found.
 * After that, frameDone reads the flag from the record DataCom returns.
 */
#include "driver_library.h"

#include "tool_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <vector>

namespace tools {

const QStringList &entryPointNames()
{
    // The order counts: bindEntryPoints takes the first five addresses by position, so a new name
    // belongs after ComCommunication.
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
    // The QCoreApplication must already exist, or Qt cannot tell the program's folder.
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString beside = programDir.filePath(fileName);
    if (QFileInfo(beside).exists())
        return beside;
    // The build's own library; a relative path (the Windows build's) is from the program.
    return programDir.filePath(QString::fromUtf8(QUORVANE_LIBRARY_PATH));
}

QStringList DriverLibrary::bindEntryPoints(const std::function<void *(const char *)> &symbol)
{
    QStringList missing;
    std::vector<void *> symbols;
    for (const QString &name : entryPointNames()) {
        void *address = symbol(name.toLatin1().constData());
        if (!address)
            missing << name;
        symbols.push_back(address);
    }
    // All or nothing: one absent name, even one whose address is not stored below, leaves the five
    // pointers unset.
    if (!missing.isEmpty())
        return missing;
    SetComInfo = reinterpret_cast<SetComInfoFn>(symbols[0]);
    FlashLocalRegister = reinterpret_cast<FlashLocalRegisterFn>(symbols[1]);
    RegistCallBackFuncIntf = reinterpret_cast<RegistCallBackFuncIntfFn>(symbols[2]);
    DataCom = reinterpret_cast<DataComFn>(symbols[3]);
    ComCommunication = reinterpret_cast<ComCommunicationFn>(symbols[4]);
    return missing;
}

Fault missingEntryPoints(const QString &path, const QStringList &missing)
{
    return Fault{QString("%1 lacks entry point%2 %3").arg(quotedPath(path), missing.size() > 1 ? "s" : "", missing.join(", "))};
}

std::int32_t frameDone(const void *result)
{
    std::int32_t value;
    // Copies bytes 20 to 23 rather than casting, as an untyped record promises no alignment;
    // result must not be null.
    std::memcpy(&value, static_cast<const unsigned char *>(result) + 20, sizeof value);
    return value;
}

} // namespace tools
