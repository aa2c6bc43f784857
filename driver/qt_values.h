#ifndef QUORVANE_QT_VALUES_H
#define QUORVANE_QT_VALUES_H

// The Qt values inside the host's records, as the driver handles them. Built against
// Qt 4 (the host's), the driver takes nothing from Qt at link time: the values are
// Qt 4's data layout over the host's own Qt Core, bound at the first entry-point call
// (qt4/). Built against Qt 5 (the Linux stand-ins), they are Qt's own classes.

#if defined(QUORVANE_QT4_LAYOUT)

#include "../qt4/qt4_values.h"

namespace quorvane {
namespace qt {

typedef qt4::ByteArray Bytes;
typedef qt4::String Text;
using qt4::List;

inline bool bindTried() { return qt4::bindTried(); }
inline bool bind() { return qt4::bind(); }
inline bool bound() { return qt4::bound(); }

inline Bytes emptyBytes() { return Bytes::empty(); }
inline bool isDefault(const Bytes &b) { return b.isNull(); }
inline bool isDefault(const Text &t) { return t.isNull(); }

} // namespace qt
} // namespace quorvane

#else

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace quorvane {
namespace qt {

typedef QByteArray Bytes;
typedef QString Text;
template <class T> using List = QList<T>;

// Qt 5 is linked: nothing to bind.
inline bool bindTried() { return true; }
inline bool bind() { return true; }
inline bool bound() { return true; }

inline Bytes emptyBytes() { return QByteArray("", 0); }
// QByteArray::isNull() is a call into Qt 5; the same test on the handle is not.
inline bool isDefault(const Bytes &b) { return const_cast<Bytes &>(b).data_ptr() == QArrayData::sharedNull(); }
inline bool isDefault(const Text &t) { return t.isNull(); }

} // namespace qt
} // namespace quorvane

#endif

#endif
