#ifndef QUORVANE_QT4_NAMES_H
#define QUORVANE_QT4_NAMES_H

// The names of everything taken from the host's Qt Core 4, as each compiler decorates
// them for 32-bit x86. One whole set is bound or none: a Qt that answers to some names
// of a set and not others is not a Qt 4.8 this library knows. The names are checked
// against the compilers themselves by the tests (tests/qt4_names/check_names.cmake).

namespace quorvane {
namespace qt4 {

// The order of Runtime's fields from qMalloc to listNull.
enum Symbol {
    QMalloc,
    QRealloc,
    QFree,
    QVersion,
    StringFree,
    ByteArrayNull,
    ByteArrayEmpty,
    StringNull,
    StringEmpty,
    ListNull,
    kSymbolCount
};

struct SymbolName {
    const char *declaration;  // as Qt 4.8's headers declare it
    const char *itanium;      // MinGW GCC (any version) and GCC on Linux
    const char *msvc;         // Visual C++
};

const SymbolName kSymbolNames[kSymbolCount] = {
    {"void *qMalloc(size_t)", "_Z7qMallocj", "?qMalloc@@YAPAXI@Z"},
    {"void *qRealloc(void *, size_t)", "_Z8qReallocPvj", "?qRealloc@@YAPAXPAXI@Z"},
    {"void qFree(void *)", "_Z5qFreePv", "?qFree@@YAXPAX@Z"},
    {"const char *qVersion()", "_Z8qVersionv", "?qVersion@@YAPBDXZ"},
    {"static void QString::free(QString::Data *)", "_ZN7QString4freeEPNS_4DataE", "?free@QString@@CAXPAUData@1@@Z"},
    {"static QByteArray::Data QByteArray::shared_null", "_ZN10QByteArray11shared_nullE", "?shared_null@QByteArray@@0UData@1@A"},
    {"static QByteArray::Data QByteArray::shared_empty", "_ZN10QByteArray12shared_emptyE", "?shared_empty@QByteArray@@0UData@1@A"},
    {"static QString::Data QString::shared_null", "_ZN7QString11shared_nullE", "?shared_null@QString@@0UData@1@A"},
    {"static QString::Data QString::shared_empty", "_ZN7QString12shared_emptyE", "?shared_empty@QString@@0UData@1@A"},
    {"static QListData::Data QListData::shared_null", "_ZN9QListData11shared_nullE", "?shared_null@QListData@@2UData@1@A"},
};

// The files a host's Qt Core 4 comes as on Windows, in the order they are looked for:
// a host built in debug mode holds its Qt's debug build, whose names and layout are
// the release's.
const char *const kQtCoreFiles[] = {"QtCore4.dll", "QtCored4.dll"};

} // namespace qt4
} // namespace quorvane

#endif
