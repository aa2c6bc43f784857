// The values the random differential (qt4_values_fuzz.cpp) works on, and the
// operations it applies to them. Two worlds are built alike: in one every operation
// runs through real Qt 4.8.7, in the other through Qt 4's layout classes
// (qt4/qt4_values.h). The handles are Qt's types in both, so Qt's destructors free
// whatever the layout code built, and the host's turns (Qt code in both worlds) hand
// the layout code values Qt built: shared lists, the shared empty string, raw data.
#pragma once

#include "support/qt4_views.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <climits>
#include <cstring>
#include <new>

namespace qt4diff {

using namespace qt4view;

const int kHandles = 3;  // of each kind: enough for three-way sharing

struct World {
    char raw[12];       // fromRawData's bytes, the world's own
    QString common;     // every record's second text: its count shows every copy
    int numbered = 0;
    VarRecord record;   // the record an append copies
    QByteArray bytes[kHandles];
    QString texts[kHandles];
    QList<VarRecord> lists[kHandles];

    World()
    {
        std::memcpy(raw, "rawbytes", 9);
        common = QString::fromLatin1("common text");
        record = next();
    }

    VarRecord next() { return numberedRecord(++numbered, common); }
};

// What one step takes from the input.
struct Args {
    int i, j;     // handles
    int size;     // a size or an index: small, on a growth boundary, negative or huge
    char c;       // a byte to fill or write with
};

// Sizes from one input byte: 0 to 127 as they are, and above that the edges of Qt's
// growth rule, negative sizes and sizes no heap gives (the fuzzer's heap refuses any
// block above its limit, as a 32-bit process would refuse 2 GB).
inline int sizeFrom(unsigned char b)
{
    static const int kEdges[32] = {0, -1, -2, -100, INT_MIN, 43, 44, 45, 56, 57, 64, 76, 77, 108, 109, 1000,
                                   1 << 11, 4075, 4076, 4077, 8172, 1 << 14, 1 << 16, 1 << 18, 1 << 24,
                                   INT_MAX / 2 - 1, INT_MAX / 2, INT_MAX - 30, INT_MAX - 20, INT_MAX - 1,
                                   INT_MAX, 200};
    return b < 128 ? b : kEdges[b & 31];
}

// A resize leaves the bytes past the old size as the heap had them; they are set
// afterwards, in place, so that only what the operation defines is compared.
inline void setNewBytes(QByteArray &a, int from, int to)
{
    if (to > from)
        std::memset(a.data_ptr()->data + from, '~', std::size_t(to - from));
}

const char kPattern[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+";
static_assert(sizeof kPattern >= 7 + 120, "the bytes an assignment copies");

// One operation: through Qt (which may throw std::bad_alloc) and through the layout
// classes (false: memory ran out). No layout half: the host's turn, Qt's code in both
// worlds.
struct Operation {
    const char *name;
    void (*qt)(World &, const Args &);
    bool (*layout)(World &, const Args &);
};

inline qt4::ByteArray &lb(World &w, int i) { return layout(w.bytes[i]); }
inline qt4::String &ls(World &w, int i) { return layout(w.texts[i]); }
inline qt4::List<LayoutVar> &ll(World &w, int i) { return layout(w.lists[i]); }

// Reserving a negative size is left out: Qt 4.8 copies a negative count of bytes
// from a shared value there, and the driver only reserves what it will write.
inline int reserveSize(const Args &a) { return a.size < 0 ? -(a.size + 1) : a.size; }
// An index for a growing assignment: never negative, at most INT_MAX - 1.
inline int indexFrom(const Args &a)
{
    const int n = a.size < 0 ? -(a.size + 1) : a.size;
    return n == INT_MAX ? INT_MAX - 1 : n;
}

// Destroyed and built again in place: a release, or a copy of another handle over it.
template <class T> void rebuild(T &handle)
{
    handle.~T();
    new (&handle) T();
}

template <class T> void rebuildAsCopy(T &handle, const T &source)
{
    T copy(source);
    handle.~T();
    new (&handle) T(copy);
}

inline int assignedSize(const Args &a) { return a.size > 120 ? 120 : a.size; }

const Operation kOperations[] = {
    // Byte arrays.
    {"bytes: release", [](World &w, const Args &a) { rebuild(w.bytes[a.i]); },
     [](World &w, const Args &a) { rebuild(lb(w, a.i)); return true; }},
    {"bytes: copy over", [](World &w, const Args &a) { rebuildAsCopy(w.bytes[a.i], w.bytes[a.j]); },
     [](World &w, const Args &a) { rebuildAsCopy(lb(w, a.i), lb(w, a.j)); return true; }},
    {"bytes: assign", [](World &w, const Args &a) { w.bytes[a.i] = w.bytes[a.j]; },
     [](World &w, const Args &a) { lb(w, a.i) = lb(w, a.j); return true; }},
    {"bytes: swap", [](World &w, const Args &a) { w.bytes[a.i].swap(w.bytes[a.j]); },
     [](World &w, const Args &a) { lb(w, a.i).swap(lb(w, a.j)); return true; }},
    {"bytes: clear", [](World &w, const Args &a) { w.bytes[a.i].clear(); },
     [](World &w, const Args &a) { lb(w, a.i).clear(); return true; }},
    {"bytes: shared empty", [](World &w, const Args &a) { w.bytes[a.i] = QByteArray("", 0); },
     [](World &w, const Args &a) { lb(w, a.i) = qt4::ByteArray::empty(); return true; }},
    {"bytes: assign null bytes",
     [](World &w, const Args &a) { w.bytes[a.i] = QByteArray(static_cast<const char *>(0), a.size); },
     [](World &w, const Args &a) { return lb(w, a.i).assign(0, a.size); }},
    {"bytes: assign bytes",
     [](World &w, const Args &a) { w.bytes[a.i] = QByteArray(kPattern + (a.c & 7), assignedSize(a)); },
     [](World &w, const Args &a) { return lb(w, a.i).assign(kPattern + (a.c & 7), assignedSize(a)); }},
    {"bytes: reserve", [](World &w, const Args &a) { w.bytes[a.i].reserve(reserveSize(a)); },
     [](World &w, const Args &a) { return lb(w, a.i).reserve(reserveSize(a)); }},
    // data() unshares; the byte written through it shows whether it did.
    {"bytes: detach",
     [](World &w, const Args &a) {
         char *p = w.bytes[a.i].data();
         if (w.bytes[a.i].size())
             p[0] = a.c;
     },
     [](World &w, const Args &a) {
         char *p = lb(w, a.i).data();
         if (p && lb(w, a.i).size())
             p[0] = a.c;
         return p != 0;
     }},
    {"bytes: resize",
     [](World &w, const Args &a) {
         const int old = w.bytes[a.i].size();
         w.bytes[a.i].resize(a.size);
         setNewBytes(w.bytes[a.i], old, w.bytes[a.i].size());
     },
     [](World &w, const Args &a) {
         const int old = lb(w, a.i).size();
         if (!lb(w, a.i).resize(a.size))
             return false;
         setNewBytes(w.bytes[a.i], old, lb(w, a.i).size());
         return true;
     }},
    {"bytes: fill", [](World &w, const Args &a) { w.bytes[a.i].fill(a.c, a.size); },
     [](World &w, const Args &a) { return lb(w, a.i).fill(a.c, a.size); }},
    // a[n] = c past the end grows the array to n + 1 (QByteRef); the layout code does
    // it as the driver would, by resize or data().
    {"bytes: growing index assignment",
     [](World &w, const Args &a) {
         const int old = w.bytes[a.i].size();
         const int n = indexFrom(a);
         w.bytes[a.i][n] = a.c;
         setNewBytes(w.bytes[a.i], old, n);
     },
     [](World &w, const Args &a) {
         qt4::ByteArray &b = lb(w, a.i);
         const int old = b.size();
         const int n = indexFrom(a);
         if (n >= old ? !b.resize(n + 1) : !b.data())
             return false;
         setNewBytes(w.bytes[a.i], old, n);
         b.data_ptr()->data[n] = a.c;
         return true;
     }},

    // Strings: held, copied and released.
    {"text: release", [](World &w, const Args &a) { rebuild(w.texts[a.i]); },
     [](World &w, const Args &a) { rebuild(ls(w, a.i)); return true; }},
    {"text: copy over", [](World &w, const Args &a) { rebuildAsCopy(w.texts[a.i], w.texts[a.j]); },
     [](World &w, const Args &a) { rebuildAsCopy(ls(w, a.i), ls(w, a.j)); return true; }},
    {"text: assign", [](World &w, const Args &a) { w.texts[a.i] = w.texts[a.j]; },
     [](World &w, const Args &a) { ls(w, a.i) = ls(w, a.j); return true; }},

    // Lists of records, each record a block of its own.
    {"list: release", [](World &w, const Args &a) { rebuild(w.lists[a.i]); },
     [](World &w, const Args &a) { rebuild(ll(w, a.i)); return true; }},
    {"list: append the record", [](World &w, const Args &a) { w.lists[a.i].append(w.record); },
     [](World &w, const Args &a) { return ll(w, a.i).append(reinterpret_cast<const LayoutVar &>(w.record)) != 0; }},
    // The host's copy of one of the list's own records, appended.
    {"list: append a copy of a record in the list",
     [](World &w, const Args &a) {
         QList<VarRecord> &l = w.lists[a.i];
         if (!l.isEmpty()) {
             const VarRecord r = l.at(unsigned(a.size) % unsigned(l.size()));
             l.append(r);
         }
     },
     [](World &w, const Args &a) {
         QList<VarRecord> &l = w.lists[a.i];
         if (l.isEmpty())
             return true;
         const VarRecord r = l.at(unsigned(a.size) % unsigned(l.size()));
         return ll(w, a.i).append(reinterpret_cast<const LayoutVar &>(r)) != 0;
     }},
    {"list: assign an empty list", [](World &w, const Args &a) { w.lists[a.i] = QList<VarRecord>(); },
     [](World &w, const Args &a) { ll(w, a.i).clear(); return true; }},

    // The host's turns.
    {"host: raw data", [](World &w, const Args &a) { w.bytes[a.i] = QByteArray::fromRawData(w.raw, 1 + (a.c & 7)); },
     0},
    {"host: bytes", [](World &w, const Args &a) { w.bytes[a.i] = QByteArray(kPattern, 1 + (a.c & 63)); }, 0},
    {"host: append bytes", [](World &w, const Args &a) { w.bytes[a.i].append(kPattern, 1 + (a.c & 31)); }, 0},
    {"host: text", [](World &w, const Args &a) { w.texts[a.i] = QString::fromLatin1(kPattern + (a.c & 15), 3); }, 0},
    {"host: shared empty text", [](World &w, const Args &a) { w.texts[a.i] = QString(""); }, 0},
    {"host: record's text", [](World &w, const Args &a) { w.texts[a.i] = w.record.hostText1; }, 0},
    {"host: share a list", [](World &w, const Args &a) { w.lists[a.i] = w.lists[a.j]; }, 0},
    {"host: append a new record", [](World &w, const Args &a) { w.lists[a.i].append(w.next()); }, 0},
    {"host: remove the first record",
     [](World &w, const Args &a) {
         if (!w.lists[a.i].isEmpty())
             w.lists[a.i].removeFirst();
     },
     0},
    {"host: a new record to append", [](World &w, const Args &) { w.record = w.next(); }, 0},
};

const int kOperationCount = int(sizeof kOperations / sizeof kOperations[0]);

} // namespace qt4diff
