// One symbol of qt4/qt4_names.h as a compiler names it: compiled with
// -DQUORVANE_PROBE=i, the object refers to symbol i (quorvane::qt4::Symbol) and to no
// other, so its one undefined symbol is the compiler's name for it.
//
// The declarations are Qt 4.8's own headers (-DQUORVANE_QT_HEADERS) or
// qt4_declarations.h. Some members are private; the probes are compiled with
// -fno-access-control to name them, which leaves every declaration's access as it is
// (making them public instead would change Visual C++'s names).

#if defined(QUORVANE_QT_HEADERS)
#include <QtCore/qbytearray.h>
#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#else
#include "qt4_declarations.h"
#endif

#include "qt4_names.h"

namespace {

using namespace quorvane::qt4;

// A symbol without a probe below does not compile.
template <int symbol> struct Probe;

#define QUORVANE_NAME_PROBE(symbol, entity)                                                     \
    template <> struct Probe<symbol> {                                                          \
        static const void *address() { return reinterpret_cast<const void *>(&entity); }        \
    };

QUORVANE_NAME_PROBE(QMalloc, qMalloc)
QUORVANE_NAME_PROBE(QRealloc, qRealloc)
QUORVANE_NAME_PROBE(QFree, qFree)
QUORVANE_NAME_PROBE(QVersion, qVersion)
QUORVANE_NAME_PROBE(StringFree, QString::free)
QUORVANE_NAME_PROBE(ByteArrayNull, QByteArray::shared_null)
QUORVANE_NAME_PROBE(ByteArrayEmpty, QByteArray::shared_empty)
QUORVANE_NAME_PROBE(StringNull, QString::shared_null)
QUORVANE_NAME_PROBE(StringEmpty, QString::shared_empty)
QUORVANE_NAME_PROBE(ListNull, QListData::shared_null)

} // namespace

const void *probe() { return Probe<QUORVANE_PROBE>::address(); }
