#ifndef QUORVANE_QT4_VALUES_H
#define QUORVANE_QT4_VALUES_H

// Qt 4's QByteArray, QString and QList as Qt 4.8 lays them out, with the few
// operations the library needs, each doing what Qt 4.8's own does (qbytearray.cpp,
// qstring.cpp, qlist.h): the same blocks allocated with the host's qMalloc, the same
// reference counts, the same shared null and empty values. A value here and one built
// by the host's Qt code are interchangeable: either side may copy, grow or free what
// the other built.
//
// Nothing here throws. Where Qt would throw std::bad_alloc, these report that memory
// ran out and leave the value as it was: a MinGW library that links its C++ runtime
// statically cannot catch even its own exceptions once the process holds
// libgcc_s_dw2-1.dll (every MinGW-built Qt brings it), since its unwind tables are
// then registered with that DLL's unwinder instead of its own. The library is built
// without exceptions against Qt 4.

#include "qt4_runtime.h"

#include <cstring>
#include <new>

namespace quorvane {
namespace qt4 {

// QBasicAtomicInt: a plain int changed with locked instructions.
typedef volatile int RefCount;

inline void ref(RefCount &r) { __atomic_add_fetch(&r, 1, __ATOMIC_SEQ_CST); }
// False when the last reference went.
inline bool deref(RefCount &r) { return __atomic_sub_fetch(&r, 1, __ATOMIC_SEQ_CST) != 0; }

struct ByteArrayData {
    RefCount ref;
    int alloc, size;
    char *data;  // array, or bytes the array does not own (fromRawData)
    char array[1];
};

struct StringData {
    RefCount ref;
    int alloc, size;
    unsigned short *data;
    unsigned short flags;  // clean, simpletext, righttoleft, asciiCache, capacity
    unsigned short array[1];
};

struct ListData {
    RefCount ref;
    int alloc, begin, end;
    unsigned sharable : 1;
    void *array[1];
};

const int kListHeaderSize = sizeof(ListData) - sizeof(void *);

// Qt 4's own sizes in the host's 32-bit layout: the block sizes Qt allocates follow.
static_assert(sizeof(void *) != 4 || (sizeof(ByteArrayData) == 20 && sizeof(StringData) == 20
                                      && kListHeaderSize == 20),
              "Qt 4.8's data headers");

// Qt 4.8's growth rule for byte arrays and lists (qAllocMore in qbytearray.cpp).
int allocMore(int alloc, int extra);

class ByteArray {
public:
    ByteArray() : d(runtime.byteArrayNull) { ref(d->ref); }
    ByteArray(const ByteArray &other) : d(other.d) { ref(d->ref); }
    ~ByteArray() { release(d); }
    ByteArray &operator=(const ByteArray &other)
    {
        ref(other.d->ref);
        release(d);
        d = other.d;
        return *this;
    }

    // QByteArray("", 0): the shared empty value.
    static ByteArray empty() { return ByteArray(runtime.byteArrayEmpty); }

    int size() const { return d->size; }
    int capacity() const { return d->alloc; }
    bool isNull() const { return d == runtime.byteArrayNull; }
    bool isEmpty() const { return d->size == 0; }
    bool isDetached() const { return d->ref == 1; }
    bool isSharedWith(const ByteArray &other) const { return d == other.d; }
    const char *constData() const { return d->data; }
    // The bytes, unshared first and copied out of raw data; null when memory ran out.
    char *data()
    {
        if ((d->ref != 1 || d->data != d->array) && !reallocate(d->size))
            return 0;
        return d->data;
    }
    void swap(ByteArray &other)
    {
        ByteArrayData *t = d;
        d = other.d;
        other.d = t;
    }

    void clear();
    // These return false when memory ran out, the value then as it was.
    bool assign(const char *bytes, int size);  // = QByteArray(bytes, size)
    bool reserve(int size) { return (d->ref == 1 && size <= d->alloc) || reallocate(size); }
    bool resize(int size);
    bool fill(char c, int size);

    // The header, for code that sets the size in place (QByteArray::data_ptr()).
    ByteArrayData *data_ptr() { return d; }

private:
    explicit ByteArray(ByteArrayData *shared) : d(shared) { ref(d->ref); }
    static void release(ByteArrayData *d)
    {
        if (!deref(d->ref))
            runtime.qFree(d);
    }
    bool reallocate(int alloc);

    ByteArrayData *d;
};

class String {
public:
    String() : d(runtime.stringNull) { ref(d->ref); }
    String(const String &other) : d(other.d) { ref(d->ref); }
    ~String() { release(d); }
    String &operator=(const String &other)
    {
        ref(other.d->ref);
        release(d);
        d = other.d;
        return *this;
    }

    bool isNull() const { return d == runtime.stringNull; }
    bool isSharedWith(const String &other) const { return d == other.d; }

private:
    // Through QString::free, which also drops the string from Qt's caches.
    static void release(StringData *d)
    {
        if (!deref(d->ref))
            runtime.stringFree(d);
    }

    StringData *d;
};

// A QList of records that Qt 4 stores indirectly (each larger than a pointer): every
// node holds a record allocated on its own, as the host's `new` allocates it, so
// records are allocated and freed on the host's C heap. Lists are never copied here:
// the library's own are its object's members, and a host's list is only emptied.
template <class T>
class List {
public:
    List() : d(runtime.listNull) { ref(d->ref); }
    ~List() { release(d); }

    bool isEmpty() const { return d->end == d->begin; }
    int size() const { return d->end - d->begin; }
    bool isSharedWith(const List &other) const { return d == other.d; }

    // Assigning an empty list: the shared null in place of the list's block, whose
    // records go when no other list shares it.
    void clear()
    {
        ListData *x = runtime.listNull;
        if (d == x)
            return;
        ref(x->ref);
        release(d);
        d = x;
    }

    // The record appended, or null when memory ran out (the list then as it was).
    T *append(const T &t);

private:
    List(const List &);
    List &operator=(const List &);

    static T *newRecord(const T &t)
    {
        void *p = runtime.hostMalloc(sizeof(T));
        return p ? new (p) T(t) : 0;
    }
    static void deleteRecord(void *p)
    {
        static_cast<T *>(p)->~T();
        runtime.hostFree(p);
    }
    static void release(ListData *d)
    {
        if (!deref(d->ref)) {
            for (int i = d->end; i != d->begin;)
                deleteRecord(d->array[--i]);
            runtime.qFree(d);
        }
    }
    bool detachGrow();
    bool growInPlace();

    ListData *d;
};

// A shared list (the shared null included) is unshared for an append into a fresh
// block with room for one more, as Qt grows it (QListData::detach_grow), its records
// copied (QList::detach_helper_grow).
template <class T>
bool List<T>::detachGrow()
{
    const int count = size();
    const int alloc = allocMore((count + 1) * int(sizeof(void *)), kListHeaderSize) / int(sizeof(void *));
    ListData *x = static_cast<ListData *>(runtime.qMalloc(kListHeaderSize + alloc * sizeof(void *)));
    if (!x)
        return false;
    x->ref = 1;
    x->sharable = 1;
    x->alloc = alloc;
    x->begin = 0;
    x->end = count;
    for (int i = 0; i < count; ++i) {
        x->array[i] = newRecord(*static_cast<T *>(d->array[d->begin + i]));
        if (!x->array[i]) {
            while (i > 0)
                deleteRecord(x->array[--i]);
            runtime.qFree(x);
            return false;
        }
    }
    release(d);
    d = x;
    return true;
}

// An unshared, full list (QListData::append): its nodes move to the front when most
// of the room is before them, else the block grows in place.
template <class T>
bool List<T>::growInPlace()
{
    const int n = d->end - d->begin;
    if (d->begin > 2 * d->alloc / 3) {
        std::memmove(d->array, d->array + d->begin, n * sizeof(void *));
        d->begin = 0;
        d->end = n;
        return true;
    }
    const int alloc = allocMore((d->alloc + 1) * int(sizeof(void *)), kListHeaderSize) / int(sizeof(void *));
    void *x = runtime.qRealloc(d, kListHeaderSize + alloc * sizeof(void *));
    if (!x)
        return false;
    d = static_cast<ListData *>(x);
    d->alloc = alloc;
    return true;
}

template <class T>
T *List<T>::append(const T &t)
{
    T *record = newRecord(t);
    if (!record)
        return 0;
    const bool room = d->ref != 1 ? detachGrow() : (d->end != d->alloc || growInPlace());
    if (!room) {
        deleteRecord(record);
        return 0;
    }
    d->array[d->end++] = record;
    return record;
}

} // namespace qt4
} // namespace quorvane

#endif
