#include "qt4_heap.h"

#include <new>


extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void __libc_free(void *block);
}

namespace heap {

std::ostream &operator<<(std::ostream &out, const Event &e)
{
    static const char *const kinds[] = {"malloc", "realloc", "free", "refused"};
    return out << kinds[e.kind] << "(" << e.size << ")";
}

bool overflow = false;
int owner = 0;
std::size_t limit = ~std::size_t(0);

namespace {

const int kMaxEvents = 256;
const int kMaxBlocks = 4096;

struct Block {
    void *p;
    std::size_t size;
    int owner;
};

// Whether this thread is the counted one: a thread's own flag, so that the others'
// allocations (a fuzzer's watchdog) read nothing the counted thread writes. Four bytes
// aligned, not one: on i386 a lone byte sits at the thread pointer minus one, whose
// address wraps to 0xffffffff, and Valgrind's segment check refuses that last byte.
thread_local int countedHere = 0;
// The counted thread's state: only it reads or writes what follows. `active` from
// track() to untrack(), whatever a Pause does to `tracking`, so that a block freed
// while paused is still forgotten.
bool active = false;
bool tracking = false;
bool recording = false;
int refuseAt = 0;
int allocationsSeen = 0;
Event events[kMaxEvents];
int eventCount = 0;
Block blocks[kMaxBlocks];
int highest = 0;  // blocks[highest..] have never been used since track()

bool countedThread()
{
    return countedHere && (active || recording);
}

void note(Kind kind, std::size_t size)
{
    if (!recording)
        return;
    if (eventCount == kMaxEvents) {
        overflow = true;
        return;
    }
    events[eventCount].kind = kind;
    events[eventCount].size = size;
    ++eventCount;
}

void keep(void *p, std::size_t size)
{
    if (!tracking || !p)
        return;
    for (int i = 0; i < kMaxBlocks; ++i) {
        if (!blocks[i].p) {
            blocks[i].p = p;
            blocks[i].size = size;
            blocks[i].owner = owner;
            if (i >= highest)
                highest = i + 1;
            return;
        }
    }
    overflow = true;
}

// The size the block was kept with, kUnknown for one allocated while not tracking.
std::size_t forget(void *p)
{
    if (!p)
        return 0;
    for (int i = 0; i < highest; ++i) {
        if (blocks[i].p == p) {
            blocks[i].p = 0;
            return blocks[i].size;
        }
    }
    return kUnknown;
}

// Whether this allocation fails: the one asked for, or one beyond the limit.
bool refuse(std::size_t size)
{
    if (size > limit) {
        note(Refused, kUnknown);
        return true;
    }
    if (!recording)
        return false;
    ++allocationsSeen;
    if (allocationsSeen != refuseAt)
        return false;
    note(Refused, 0);
    return true;
}

} // namespace

void track()
{
    for (Block &b : blocks)
        b.p = 0;
    highest = 0;
    overflow = false;
    countedHere = 1;
    active = tracking = true;
}

int untrack()
{
    active = tracking = false;
    int n = 0;
    for (int i = 0; i < highest; ++i)
        n += blocks[i].p != 0;
    return n;
}

int live(int who, std::size_t *bytes)
{
    int n = 0;
    std::size_t total = 0;
    for (int i = 0; i < highest; ++i) {
        if (blocks[i].p && blocks[i].owner == who) {
            ++n;
            total += blocks[i].size;
        }
    }
    if (bytes)
        *bytes = total;
    return n;
}

void record(int refuseNth)
{
    eventCount = 0;
    allocationsSeen = 0;
    refuseAt = refuseNth;
    countedHere = 1;
    recording = true;
}

std::vector<Event> stop()
{
    recording = false;
    refuseAt = 0;
    Pause pause;
    return std::vector<Event>(events, events + eventCount);
}

Pause::Pause() : was(tracking) { tracking = false; }
Pause::~Pause() { tracking = was; }

} // namespace heap

#define REPLACES extern "C" __attribute__((visibility("default")))

REPLACES void *malloc(std::size_t size) noexcept
{
    if (!heap::countedThread())
        return __libc_malloc(size);
    if (heap::refuse(size))
        return 0;
    void *p = __libc_malloc(size);
    heap::note(heap::Malloc, size);
    heap::keep(p, size);
    return p;
}

REPLACES void *calloc(std::size_t count, std::size_t size) noexcept
{
    if (!heap::countedThread())
        return __libc_calloc(count, size);
    if (heap::refuse(count * size))
        return 0;
    void *p = __libc_calloc(count, size);
    heap::note(heap::Malloc, count * size);
    heap::keep(p, count * size);
    return p;
}

REPLACES void *realloc(void *block, std::size_t size) noexcept
{
    if (!heap::countedThread())
        return __libc_realloc(block, size);
    if (size == 0 || !block) {
        // Neither Qt nor the layout code asks for these; kept plain.
        heap::forget(block);
        void *p = __libc_realloc(block, size);
        heap::keep(p, size);
        return p;
    }
    if (heap::refuse(size))
        return 0;
    void *p = __libc_realloc(block, size);
    if (p) {
        const std::size_t was = heap::forget(block);
        heap::note(heap::Realloc, size);
        if (was != heap::kUnknown)
            heap::keep(p, size);
    }
    return p;
}

REPLACES void free(void *block) noexcept
{
    if (block && heap::countedThread())
        heap::note(heap::Free, heap::forget(block));
    __libc_free(block);
}

// operator new and delete on the counted malloc and free, as libstdc++'s own are; said
// here so that they stay so where a tool replaces libstdc++'s (Valgrind does, with
// allocators of its own that bypass malloc).
void *operator new(std::size_t size)
{
    if (void *p = malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return malloc(size ? size : 1); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return malloc(size ? size : 1); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, std::size_t) noexcept { free(p); }
void operator delete[](void *p, std::size_t) noexcept { free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { free(p); }
