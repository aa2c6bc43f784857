// LoadLibraryW by absolute path, as the host loads the driver, after a check that the
// file is as long as its own section table says: a DLL copied only part of the way is
// otherwise reported by the loader as merely "not a valid application", or mapped with
// sections reading zeros. Its dependencies (QtCore4.dll) are looked for beside it first.

#include "driver_library.h"

#include "tool_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>


namespace tools {

namespace {

// A message when the file is shorter than its headers and sections need; nothing when it
// is long enough or not a PE file at all (the loader then says what it is).
QString cutShort(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    IMAGE_DOS_HEADER dos;
    if (file.read(reinterpret_cast<char *>(&dos), sizeof dos) != qint64(sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        return QString();
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    qint64 needed = qint64(dos.e_lfanew) + qint64(sizeof signature) + qint64(sizeof header);
    if (!file.seek(dos.e_lfanew) || file.read(reinterpret_cast<char *>(&signature), sizeof signature) != qint64(sizeof signature)
        || file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header)) {
        return needed > file.size() ? QString("the file is cut short: %1 bytes, its headers need %2").arg(file.size()).arg(needed)
                                    : QString();
    }
    if (signature != IMAGE_NT_SIGNATURE)
        return QString();
    const qint64 sections = qint64(dos.e_lfanew) + qint64(sizeof signature) + qint64(sizeof header) + header.SizeOfOptionalHeader;
    needed = sections + qint64(header.NumberOfSections) * qint64(sizeof(IMAGE_SECTION_HEADER));
    for (int i = 0; i < header.NumberOfSections && needed <= file.size(); ++i) {
        IMAGE_SECTION_HEADER s;
        if (!file.seek(sections + qint64(i) * qint64(sizeof s)) || file.read(reinterpret_cast<char *>(&s), sizeof s) != qint64(sizeof s))
            break;
        if (s.SizeOfRawData)
            needed = qMax(needed, qint64(s.PointerToRawData) + qint64(s.SizeOfRawData));
    }
    if (needed <= file.size())
        return QString();
    return QString("the file is cut short: %1 bytes, its sections need %2").arg(file.size()).arg(needed);
}

QString loaderMessage(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = n ? QString::fromWCharArray(text, int(n)).trimmed() : QString("system error");
    if (text)
        LocalFree(text);
    return QString("%1 (error %2)").arg(message).arg(error);
}

} // namespace

DriverLibrary::DriverLibrary(const QString &given)
{
    path_ = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    const QString native = QDir::toNativeSeparators(path_);
    const QString where = path_ == given || native == given
                              ? quotedPath(native)
                              : QString("%1 (looked for %2)").arg(quotedPath(given), quotedPath(native));
    if (!QFileInfo(path_).isFile())
        throw Fault{QString("cannot load %1: no such file").arg(where)};
    const QString cut = cutShort(path_);
    if (!cut.isEmpty())
        throw Fault{QString("cannot load %1: %2").arg(where, cut)};

    // No "cannot find the DLL" dialog box: a failure is reported here as one line.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW(reinterpret_cast<const wchar_t *>(native.utf16()), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    SetErrorMode(oldMode);
    if (!module)
        throw Fault{QString("cannot load %1: %2").arg(where, loaderMessage(error))};
    handle_ = module;
    path_ = native;

    const QStringList missing = bindEntryPoints(
        [module](const char *name) { return reinterpret_cast<void *>(GetProcAddress(module, name)); });
    if (!missing.isEmpty()) {
        FreeLibrary(module);
        handle_ = nullptr;
        throw missingEntryPoints(native, missing);
    }
}

DriverLibrary::~DriverLibrary()
{
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
}

} // namespace tools
