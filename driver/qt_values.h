#ifndef QUORVANE_QT_VALUES_H
#define QUORVANE_QT_VALUES_H

// The Qt values inside the host's records, as the driver handles them. Built against
// Qt 4 (the host's), the driver takes nothing from Qt at link time: the values are
// Qt 4's data layout over the host's own Qt Core, bound at the first entry-point call
// (qt4/). Built against Qt 5 (the Linux stand-ins), they are Qt's own classes.
//
// What allocates goes through the functions below, which report memory running out
// by their result: no exception ever reaches the host.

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

// `data` made a new unshared array with room for `room` bytes, or false.
inline bool freshRoom(Bytes &data, int room)
{
    Bytes fresh;
    if (!fresh.reserve(room))
        return false;
    // Swapped in, not assigned: a second reference would make data() copy it.
    data.swap(fresh);
    return true;
}

// data(): the bytes unshared, or null.
inline char *writableData(Bytes &data) { return data.data(); }

// clear(), then fill(0, size), or false with `data` left empty.
inline bool fillZeros(Bytes &data, int size) { return data.fill('\0', size); }

// The record appended, or null.
template <class T> T *append(List<T> &list, const T &record) { return list.append(record); }

// = QByteArray(bytes, size), or false with `data` as it was.
inline bool assignBytes(Bytes &data, const char *bytes, int size) { return data.assign(bytes, size); }

} // namespace qt
} // namespace quorvane

#else

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <new>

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

// Qt 5 throws std::bad_alloc; on Linux the one C++ runtime catches it here.
inline bool freshRoom(Bytes &data, int room)
{
    try {
        Bytes fresh;
        fresh.reserve(room);
        data.swap(fresh);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

inline char *writableData(Bytes &data)
{
    try {
        return data.data();
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

inline bool fillZeros(Bytes &data, int size)
{
    try {
        data.fill('\0', size);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

inline bool assignBytes(Bytes &data, const char *bytes, int size)
{
    try {
        data = QByteArray(bytes, size);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

template <class T> T *append(List<T> &list, const T &record)
{
    try {
        list.append(record);
        return &list.last();
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

} // namespace qt
} // namespace quorvane

#endif

#endif
