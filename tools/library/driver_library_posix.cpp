// Before dlopen: a shared object cut short (a copy that stopped half way) does not fail
// in dlopen: its segments are mapped past the end of the file and the first touch of
// them kills the process with SIGBUS. Its own program headers say how long it must be,
// so that is checked first.

#include "tools/library/driver_library.h"

#include "tools/words/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <elf.h>

#include <cstring>
#include <optional>

namespace tools {

namespace {

// The least size the file's program headers need, or nothing when the file is not a
// native ELF object (dlopen then says what it is).
template <typename Header, typename ProgramHeader>
std::optional<qint64> neededSize(QFile &file)
{
    Header h;
    if (!file.seek(0) || file.read(reinterpret_cast<char *>(&h), sizeof h) != qint64(sizeof h))
        return std::nullopt;
    if (h.e_phentsize != sizeof(ProgramHeader))
        return std::nullopt;
    qint64 needed = qint64(h.e_phoff) + qint64(h.e_phnum) * h.e_phentsize;
    if (needed > file.size())
        return needed;
    for (int i = 0; i < h.e_phnum; ++i) {
        ProgramHeader p;
        if (!file.seek(qint64(h.e_phoff) + qint64(i) * h.e_phentsize)
            || file.read(reinterpret_cast<char *>(&p), sizeof p) != qint64(sizeof p))
            return needed;
        if (p.p_type != PT_NULL)
            needed = qMax(needed, qint64(p.p_offset) + qint64(p.p_filesz));
    }
    return needed;
}

// A message when the file is shorter than its program headers say.
QString cutShort(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();  // dlopen says why
    unsigned char ident[EI_NIDENT] = {};
    if (file.read(reinterpret_cast<char *>(ident), EI_NIDENT) != EI_NIDENT
        || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return QString();
    const bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if (ident[EI_DATA] != (littleEndian ? ELFDATA2LSB : ELFDATA2MSB))
        return QString();
    std::optional<qint64> needed;
    if (ident[EI_CLASS] == ELFCLASS32)
        needed = neededSize<Elf32_Ehdr, Elf32_Phdr>(file);
    else if (ident[EI_CLASS] == ELFCLASS64)
        needed = neededSize<Elf64_Ehdr, Elf64_Phdr>(file);
    if (!needed || *needed <= file.size())
        return QString();
    return QString("the file is cut short: %1 bytes, its program headers need %2").arg(file.size()).arg(*needed);
}

} // namespace

QString nativePath(const QString &path)
{
    return path;
}

std::string loaderPath(const QString &native)
{
    const QByteArray bytes = QFile::encodeName(native);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QString refusal(const QString &path)
{
    return cutShort(path);  // a missing file: dlopen says so
}

QString loadFailure(const loader::Failure &failure, const QString &)
{
    return quoted(QString::fromLocal8Bit(failure.text.c_str()), 2048);
}

} // namespace tools
