// What Qt 4.8.7's own code reads of a value, for programs that hold Qt 4's layout
// classes (qt4/qt4_values.h) against the real Qt they stand in for
// (tests/qt4_values_test.cpp, fuzz/qt4_values_fuzz.cpp). A layout value is one pointer,
// as Qt's is, so a handle is read as the Qt type and as the layout class; such a
// program is built with -fno-strict-aliasing.
#pragma once

#include "driver/records.h"
#include "interface/host_records.h"
#include "qt4/qt4_values.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace qt4view {

namespace qt4 = quorvane::qt4;

// ---------------------------------------------------------------------------------
// Handles read both ways.

inline qt4::ByteArray &layout(QByteArray &a) { return reinterpret_cast<qt4::ByteArray &>(a); }
inline qt4::String &layout(QString &s) { return reinterpret_cast<qt4::String &>(s); }

// The host's read-variable record as the driver declares it over the layout classes
// (driver/records.h checks that it has the host's layout).
typedef quorvane::VarRecord LayoutVar;
static_assert(std::is_same<decltype(LayoutVar::hostText1), qt4::String>::value, "the driver's Qt 4 layout");
static_assert(sizeof(VarRecord) > sizeof(void *), "Qt's list stores a VarRecord in a block of its own");

inline qt4::List<LayoutVar> &layout(QList<VarRecord> &l) { return reinterpret_cast<qt4::List<LayoutVar> &>(l); }

inline int byteArrayNullRef() { return QByteArray().data_ptr()->ref - 1; }
inline int byteArrayEmptyRef() { return QByteArray("", 0).data_ptr()->ref - 1; }
inline int stringNullRef() { return QString().data_ptr()->ref - 1; }
inline int stringEmptyRef() { return QString("").data_ptr()->ref - 1; }
// QList keeps its handle private: read as the pointer it is.
inline const QListData::Data *listData(const QList<VarRecord> &l)
{
    QListData::Data *d;
    std::memcpy(&d, &l, sizeof d);
    return d;
}

inline int listNullRef() { return listData(QList<VarRecord>())->ref - 1; }

enum Block { SharedNull, SharedEmpty, OwnBlock };

// ---------------------------------------------------------------------------------
// What Qt's code reads of a value.

struct BytesView {
    Block block;
    int ref, size, capacity;
    bool isNull, isEmpty, isDetached;
    bool raw;           // the bytes are not the block's own (fromRawData)
    std::string bytes;  // with the terminating zero, for the block's own bytes

    bool operator==(const BytesView &o) const
    {
        return block == o.block && ref == o.ref && size == o.size && capacity == o.capacity
            && isNull == o.isNull && isEmpty == o.isEmpty && isDetached == o.isDetached && raw == o.raw
            && bytes == o.bytes;
    }
};

inline std::ostream &operator<<(std::ostream &out, const BytesView &v)
{
    static const char *const blocks[] = {"shared null", "shared empty", "own block"};
    out << "{" << blocks[v.block] << ", ref " << v.ref << ", size " << v.size << ", capacity " << v.capacity
        << (v.isNull ? ", null" : "") << (v.isEmpty ? ", empty" : "") << (v.isDetached ? ", detached" : "")
        << (v.raw ? ", raw" : "") << ", bytes \"";
    for (char c : v.bytes)
        out << (c ? std::string(1, c) : std::string("\\0"));
    return out << "\"}";
}

inline BytesView view(QByteArray &a)
{
    QByteArray::DataPtr d = a.data_ptr();
    BytesView v;
    v.block = a.isNull() ? SharedNull : d == QByteArray("", 0).data_ptr() ? SharedEmpty : OwnBlock;
    v.ref = d->ref;
    v.size = a.size();
    v.capacity = a.capacity();
    v.isNull = a.isNull();
    v.isEmpty = a.isEmpty();
    v.isDetached = a.isDetached();
    v.raw = d->data != d->array;
    v.bytes.assign(a.constData(), std::size_t(a.size()) + (v.raw ? 0 : 1));
    return v;
}

struct TextView {
    Block block;
    int ref, size;
    bool isNull, isEmpty;
    std::string text;

    bool operator==(const TextView &o) const
    {
        return block == o.block && ref == o.ref && size == o.size && isNull == o.isNull && isEmpty == o.isEmpty
            && text == o.text;
    }
};

inline std::ostream &operator<<(std::ostream &out, const TextView &v)
{
    static const char *const blocks[] = {"shared null", "shared empty", "own block"};
    return out << "{" << blocks[v.block] << ", ref " << v.ref << ", size " << v.size << (v.isNull ? ", null" : "")
               << (v.isEmpty ? ", empty" : "") << ", \"" << v.text << "\"}";
}

inline TextView view(QString &s)
{
    QString::DataPtr d = s.data_ptr();
    TextView v;
    v.block = s.isNull() ? SharedNull : d == QString("").data_ptr() ? SharedEmpty : OwnBlock;
    v.ref = d->ref;
    v.size = s.size();
    v.isNull = s.isNull();
    v.isEmpty = s.isEmpty();
    v.text = s.toLatin1().constData();
    return v;
}

struct RecordView {
    std::string flags;
    TextView text1, text2, text3;
    int field16;

    bool operator==(const RecordView &o) const
    {
        return flags == o.flags && text1 == o.text1 && text2 == o.text2 && text3 == o.text3 && field16 == o.field16;
    }
};

inline std::ostream &operator<<(std::ostream &out, const RecordView &r)
{
    return out << "{" << r.text1 << " " << r.text2 << " " << r.text3 << " " << r.field16 << "}";
}

struct ListView {
    Block block;
    int ref, alloc, begin, end, size;
    bool isEmpty, isDetached;
    std::vector<RecordView> records;

    bool operator==(const ListView &o) const
    {
        return block == o.block && ref == o.ref && alloc == o.alloc && begin == o.begin && end == o.end
            && size == o.size && isEmpty == o.isEmpty && isDetached == o.isDetached && records == o.records;
    }
};

inline std::ostream &operator<<(std::ostream &out, const ListView &v)
{
    out << "{" << (v.block == SharedNull ? "shared null" : "own block") << ", ref " << v.ref << ", alloc " << v.alloc
        << ", begin " << v.begin << ", end " << v.end << ", size " << v.size << (v.isEmpty ? ", empty" : "")
        << (v.isDetached ? ", detached" : "") << ", records";
    for (const RecordView &r : v.records)
        out << " " << r;
    return out << "}";
}

inline ListView view(QList<VarRecord> &l)
{
    const QListData::Data *d = listData(l);
    ListView v;
    v.block = d == &QListData::shared_null ? SharedNull : OwnBlock;
    v.ref = d->ref;
    v.alloc = d->alloc;
    v.begin = d->begin;
    v.end = d->end;
    v.size = l.size();
    v.isEmpty = l.isEmpty();
    v.isDetached = l.isDetached();
    for (int i = 0; i < l.size(); ++i) {
        VarRecord &r = const_cast<VarRecord &>(l.at(i));  // at(): no detach
        RecordView rv;
        rv.flags.assign(reinterpret_cast<const char *>(r.hostFlags), sizeof r.hostFlags);
        rv.text1 = view(r.hostText1);
        rv.text2 = view(r.hostText2);
        rv.text3 = view(r.hostText3);
        rv.field16 = r.hostField16;
        v.records.push_back(rv);
    }
    return v;
}

struct Refs {
    int null, empty;
    bool operator==(const Refs &o) const { return null == o.null && empty == o.empty; }
};

inline std::ostream &operator<<(std::ostream &out, const Refs &r)
{
    return out << "{shared null " << r.null << ", shared empty " << r.empty << "}";
}

// A record numbered n: flags from n, a first text of its own ("record n", freed with
// the record's last copy), the common second text and a null third.
inline VarRecord numberedRecord(int n, const QString &common)
{
    VarRecord r;
    for (int i = 0; i < 4; ++i)
        r.hostFlags[i] = quint8(n * 4 + i);
    char text[24];
    std::snprintf(text, sizeof text, "record %d", n);
    r.hostText1 = QString::fromLatin1(text);
    r.hostText2 = common;
    r.hostField16 = 1000 + n;
    return r;
}

} // namespace qt4view
