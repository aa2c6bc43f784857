// Before LoadLibrary: a check that the file is as long as its own section table says. A
// DLL copied only part of the way is otherwise reported by the loader as merely "not a
// valid application", or mapped with sections reading zeros. The loader looks for its
// dependencies (QtCore4.dll) beside it first.
//
// The loader's messages name the file they are about ("%1 is not a valid Win32
// application"): the insert is the file's path.

#include "tools/library/driver_library.h"

#include "tools/words/messages.h"
#include "tools/words/system_message_win32.h"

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

} // namespace

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

std::string loaderPath(const QString &native)
{
    const QByteArray utf8 = native.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

QString refusal(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return "no such file";
    return cutShort(path);
}

QString loadFailure(const loader::Failure &failure, const QString &native)
{
    return systemMessage(DWORD(failure.code), QStringList() << quotedPath(native));
}

} // namespace tools
