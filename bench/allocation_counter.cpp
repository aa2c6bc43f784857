/*
 * Counts heap allocation calls in one process-wide atomic and leaves the allocating to glibc. The
 * C functions and the operators new each add one, then call a __libc_ function directly; going
 * through the malloc defined here would count one operator new twice. The count goes up before the
 * outcome is known, so a call that fails for lack of memory is counted too. Releases go to
 * __libc_free and leave the counter alone.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own allocator under the names it exports for replacements to forward to.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void __libc_free(void *block);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void *__libc_valloc(std::size_t size);
void *__libc_pvalloc(std::size_t size);
}

namespace {

// Constant-initialized, so calls made before any dynamic initializer runs are already counted.
std::atomic<std::uint64_t> allocations{0};

// Relaxed order is enough: increments from several threads are not lost, and no other data is
// published through the counter.
inline void count()
{
    allocations.fetch_add(1, std::memory_order_relaxed);
}

void *alignedBlock(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

// A request for 0 bytes becomes 1, since operator new must return a non-null pointer even then.
// Null from glibc therefore means failure and becomes bad_alloc.
void *newBlock(std::size_t size)
{
    count();
    if (void *block = __libc_malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void *newAlignedBlock(std::size_t size, std::align_val_t alignment)
{
    if (void *block = alignedBlock(static_cast<std::size_t>(alignment), size ? size : 1))
        return block;
    throw std::bad_alloc();
}

} // namespace

// The project builds with hidden visibility; these must be seen by every library.
#define REPLACES __attribute__((visibility("default")))

std::uint64_t bench::allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

extern "C" {

REPLACES void *malloc(std::size_t size) noexcept
{
    count();
    return __libc_malloc(size);
}

REPLACES void *calloc(std::size_t n, std::size_t size) noexcept
{
    count();
    return __libc_calloc(n, size);
}

// A null block with a non-zero size counts as well, being a fresh allocation. Growing or shrinking
// counts once, whether or not the block moves.
REPLACES void *realloc(void *block, std::size_t size) noexcept
{
    // realloc(p, 0) releases p.
    if (size != 0)
        count();
    return __libc_realloc(block, size);
}

REPLACES void free(void *block) noexcept
{
    __libc_free(block);
}

REPLACES void *memalign(std::size_t alignment, std::size_t size) noexcept
{
    return alignedBlock(alignment, size);
}

REPLACES void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return alignedBlock(alignment, size);
}

REPLACES int posix_memalign(void **out, std::size_t alignment, std::size_t size) noexcept
{
    // With 8-byte pointers, 4 fails the first test (4 % 8 = 4) and 24 the second (24 & 23 = 16). A
    // rejected call is not counted.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    // Failure is reported through the return value, and *out is written only on success.
    void *block = alignedBlock(alignment, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}

REPLACES void *valloc(std::size_t size) noexcept
{
    count();
    return __libc_valloc(size);
}

REPLACES void *pvalloc(std::size_t size) noexcept
{
    count();
    return __libc_pvalloc(size);
}

} // extern "C"

void *operator new(std::size_t size) { return newBlock(size); }
void *operator new[](std::size_t size) { return newBlock(size); }
// The nothrow forms skip newBlock, because an exception leaving a noexcept function would end the
// program; the caller gets null.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    count();
    return __libc_malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    count();
    return __libc_malloc(size ? size : 1);
}
void *operator new(std::size_t size, std::align_val_t a) { return newAlignedBlock(size, a); }
void *operator new[](std::size_t size, std::align_val_t a) { return newAlignedBlock(size, a); }
void *operator new(std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept
{
    return alignedBlock(static_cast<std::size_t>(a), size ? size : 1);
}
void *operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept
{
    return alignedBlock(static_cast<std::size_t>(a), size ? size : 1);
}

// One release serves all forms: plain and aligned blocks both come from glibc's allocator, which
// needs neither size nor alignment to free them.
void operator delete(void *block) noexcept { __libc_free(block); }
void operator delete[](void *block) noexcept { __libc_free(block); }
void operator delete(void *block, std::size_t) noexcept { __libc_free(block); }
void operator delete[](void *block, std::size_t) noexcept { __libc_free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { __libc_free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { __libc_free(block); }
void operator delete(void *block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void *block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void *block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept { __libc_free(block); }
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept { __libc_free(block); }
