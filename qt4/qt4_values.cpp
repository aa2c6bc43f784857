/*
 * Carries out the byte array operations that allocate or swap blocks, and the growth rule that
 * byte arrays share with the lists. Fresh blocks come from the host's qMalloc, while null and
 * empty values are references to Qt's shared ones. A fallible operation gets its memory before it
 * lets go of the old block, so a failure leaves the value intact. Resizing picks a capacity with
 * the growth rule, and filling goes through resizing.
 */
#include "qt4_values.h"

#include <climits>
#include <cstring>

namespace quorvane {
namespace qt4 {

int allocMore(int alloc, int extra)
{
    if (alloc == 0 && extra == 0)
        return 0;
    // A size and header that together pass what an int counts get no block at all
    // (Qt's own sum wraps there, to a size no heap gives either).
    if (alloc > INT_MAX - extra)
        return INT_MAX;
    // With a 20-byte header, 10 bytes make 30, rounded up to 32, so 12 are usable; 100 make 120,
    // doubled up to 128, so 108 are usable.
    const int page = 1 << 12;
    int nalloc;
    alloc += extra;
    if (alloc < 1 << 6) {
        nalloc = (1 << 3) + ((alloc >> 3) << 3);
    } else {
        if (alloc >= INT_MAX / 2)
            return INT_MAX;
        nalloc = alloc < page ? 1 << 3 : page;
        while (nalloc < alloc) {
            if (nalloc <= 0)
                return INT_MAX;
            nalloc *= 2;
        }
    }
    return nalloc - extra;
}

namespace {

const int kByteArrayHeader = sizeof(ByteArrayData);

// The header's size already counts array[1], which leaves room for the terminator beyond alloc
// bytes.
ByteArrayData *allocateBytes(int alloc)
{
    return static_cast<ByteArrayData *>(runtime.qMalloc(std::size_t(kByteArrayHeader) + std::size_t(alloc)));
}

} // namespace

void ByteArray::clear()
{
    release(d);
    d = runtime.byteArrayNull;
    ref(d->ref);
}

bool ByteArray::assign(const char *bytes, int size)
{
    ByteArrayData *x;
    if (!bytes) {
        x = runtime.byteArrayNull;
        ref(x->ref);
    } else if (size <= 0) {
        x = runtime.byteArrayEmpty;
        ref(x->ref);
    } else {
        x = allocateBytes(size);
        if (!x)
            return false;
        std::memcpy(x->array, bytes, std::size_t(size));
        x->array[size] = '\0';
        x->ref = 1;
        x->alloc = x->size = size;
        x->data = x->array;
    }
    // Released only after the copy, so bytes may point into the old block.
    release(d);
    d = x;
    return true;
}

bool ByteArray::reallocate(int alloc)
{
    // Shared or raw data is copied to a new block, cut to alloc if longer; a sole owner's block is
    // resized and keeps its size field.
    if (d->ref != 1 || d->data != d->array) {
        ByteArrayData *x = allocateBytes(alloc);
        if (!x)
            return false;
        x->size = alloc < d->size ? alloc : d->size;
        std::memcpy(x->array, d->data, std::size_t(x->size));
        x->array[x->size] = '\0';
        x->ref = 1;
        x->alloc = alloc;
        x->data = x->array;
        release(d);
        d = x;
    } else {
        void *p = runtime.qRealloc(d, std::size_t(kByteArrayHeader) + std::size_t(alloc));
        if (!p)
            return false;
        ByteArrayData *x = static_cast<ByteArrayData *>(p);
        x->alloc = alloc;
        // The block may have moved, so data must follow it.
        x->data = x->array;
        d = x;
    }
    return true;
}

bool ByteArray::resize(int size)
{
    if (size <= 0) {
        ByteArrayData *x = runtime.byteArrayEmpty;
        ref(x->ref);
        release(d);
        d = x;
    } else if (d == runtime.byteArrayNull) {
        // The shared null grows straight to the size asked for, no room to spare.
        ByteArrayData *x = allocateBytes(size);
        if (!x)
            return false;
        x->ref = 1;
        x->alloc = x->size = size;
        x->data = x->array;
        x->array[size] = '\0';
        deref(d->ref);  // never the last: the null value holds one of its own
        d = x;
    } else {
        // Shrinking reallocates only below half the capacity: from 108, a size of 40 does, 60 does
        // not.
        if ((d->ref != 1 || size > d->alloc || (size < d->size && size < d->alloc >> 1))
            && !reallocate(allocMore(size, kByteArrayHeader)))
            return false;
        if (d->alloc >= size) {
            d->size = size;
            // Raw bytes outside the array get no terminator, as the block does not own them.
            if (d->data == d->array)
                d->array[size] = '\0';
        }
    }
    return true;
}

bool ByteArray::fill(char c, int size)
{
    // A negative size keeps the current one, yet resize still runs to unshare the block before it
    // is written.
    if (!resize(size < 0 ? d->size : size))
        return false;
    if (d->size)
        std::memset(d->data, c, std::size_t(d->size));
    return true;
}

} // namespace qt4
} // namespace quorvane
