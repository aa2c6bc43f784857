#ifndef QUORVANE_QT4_VALUES_H
#define QUORVANE_QT4_VALUES_H

// Qt 4's QByteArray, QString and QList as Qt 4.8 lays them out, with the few
// operations the library needs, each doing what Qt 4.8's own does (qbytearray.cpp,
// qstring.cpp, qlist.h): the same blocks allocated with the host's qMalloc, the same
// reference counts, the same shared null and empty values. A value here and one built
// by the host's Qt code are interchangeable: either side may copy, grow or free what
// the other built.
//
// Where Qt would throw std::bad_alloc from inside Qt Core (which a library with its
// own C++ runtime cannot catch), these throw it from the library's own code.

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
    char *data()
    {
        if (d->ref != 1 || d->data != d->array)
            reallocate(d->size);
        return d->data;
    }
    void swap(ByteArray &other)
    {
        ByteArrayData *t = d;
        d = other.d;
        other.d = t;
    }

    void clear();
    void reserve(int size)
    {
        if (d->ref != 1 || size > d->alloc)
            reallocate(size);
    }
    void resize(int size);
    ByteArray &fill(char c, int size);

    // The header, for code that sets the size in place (QByteArray::data_ptr()).
    ByteArrayData *data_ptr() { return d; }

private:
    explicit ByteArray(ByteArrayData *shared) : d(shared) { ref(d->ref); }
    static void release(ByteArrayData *d)
    {
        if (!deref(d->ref))
            runtime.qFree(d);
    }
    void reallocate(int alloc);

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
// records are allocated and freed on the host's C heap.
template <class T>
class List {
public:
    List() : d(runtime.listNull) { ref(d->ref); }
    List(const List &other) : d(other.d)
    {
        ref(d->ref);
        if (!d->sharable)
            detachGrow(d->end - d->begin, 0);
    }
    ~List() { release(d); }
    List &operator=(const List &other)
    {
        if (d != other.d) {
            ListData *o = other.d;
            ref(o->ref);
            release(d);
            d = o;
            if (!d->sharable)
                detachGrow(d->end - d->begin, 0);
        }
        return *this;
    }

    bool isEmpty() const { return d->end == d->begin; }
    int size() const { return d->end - d->begin; }
    bool isSharedWith(const List &other) const { return d == other.d; }
    void clear() { *this = List(); }

    T &first()
    {
        if (d->ref != 1)
            detachGrow(size(), 0);
        return *static_cast<T *>(d->array[d->begin]);
    }

    void append(const T &t);

private:
    static T *newRecord(const T &t)
    {
        void *p = runtime.hostMalloc(sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return new (p) T(t);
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
    // Unshares the list into a fresh block with room for `grow` more records at its
    // end, copying the records (QListData::detach_grow and QList::detach_helper_grow
    // for an append). The new slots are left for the caller to fill.
    void detachGrow(int count, int grow);

    ListData *d;
};

template <class T>
void List<T>::detachGrow(int count, int grow)
{
    const int wanted = count + grow;
    const int alloc = allocMore(wanted * int(sizeof(void *)), kListHeaderSize) / int(sizeof(void *));
    ListData *x = static_cast<ListData *>(runtime.qMalloc(kListHeaderSize + alloc * sizeof(void *)));
    if (!x)
        throw std::bad_alloc();
    x->ref = 1;
    x->sharable = 1;
    x->alloc = alloc;
    x->begin = 0;
    x->end = wanted;
    int copied = 0;
    try {
        for (; copied < count; ++copied)
            x->array[copied] = newRecord(*static_cast<T *>(d->array[d->begin + copied]));
    } catch (...) {
        while (copied > 0)
            deleteRecord(x->array[--copied]);
        runtime.qFree(x);
        throw;
    }
    release(d);
    d = x;
}

template <class T>
void List<T>::append(const T &t)
{
    if (d->ref != 1) {
        // Shared (the shared null included): a fresh block, as Qt grows it.
        detachGrow(size(), 1);
        try {
            d->array[d->end - 1] = newRecord(t);
        } catch (...) {
            --d->end;
            throw;
        }
        return;
    }
    if (d->end == d->alloc) {
        // Unshared and full: QListData::append moves the nodes to the front when most
        // of the room is before them, else grows the block in place.
        const int n = d->end - d->begin;
        if (d->begin > 2 * d->alloc / 3) {
            std::memmove(d->array, d->array + d->begin, n * sizeof(void *));
            d->begin = 0;
            d->end = n;
        } else {
            const int alloc = allocMore((d->alloc + 1) * int(sizeof(void *)), kListHeaderSize) / int(sizeof(void *));
            void *x = runtime.qRealloc(d, kListHeaderSize + alloc * sizeof(void *));
            if (!x)
                throw std::bad_alloc();
            d = static_cast<ListData *>(x);
            d->alloc = alloc;
        }
    }
    d->array[d->end] = newRecord(t);
    ++d->end;
}

} // namespace qt4
} // namespace quorvane

#endif
