// The C heap, counted, for programs that hold Qt 4's layout classes against the real
// Qt 4.8.7 they link (tests/qt4_values_test.cpp, fuzz/qt4_values_fuzz.cpp). qt4_heap.cpp
// replaces the C library's malloc, calloc, realloc and free for the whole process
// (Qt Core's calls and libstdc++'s new and delete included) and forwards to glibc's
// own. While tracking, every block allocated is kept with its size and the owner
// then set; while recording, every call is an event, and one allocation can be
// refused on purpose. Only the thread that started tracking is counted: any other
// (a fuzzer's watchdog) allocates past it.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

namespace heap {

enum Kind { Malloc, Realloc, Free, Refused };

struct Event {
    Kind kind;
    std::size_t size;  // asked for; for Free, the size the block was allocated with
    bool operator==(const Event &o) const { return kind == o.kind && size == o.size; }
    bool operator<(const Event &o) const { return kind != o.kind ? kind < o.kind : size < o.size; }
};

std::ostream &operator<<(std::ostream &out, const Event &e);

const std::size_t kUnknown = ~std::size_t(0);

// Set when more events or blocks came than are kept: the counts are then incomplete.
extern bool overflow;
// Blocks kept while tracking carry the owner set here (0 unless a program sets it).
extern int owner;
// A block larger than this is refused, as a heap that cannot find the room refuses
// it; recorded as Refused of size kUnknown (of sizes no heap gives, which one was
// asked for is not compared). No limit unless a program sets one. An allocation
// refused on purpose (record()) is Refused of size 0.
extern std::size_t limit;

// Starts tracking on this thread, every block forgotten.
void track();
// Blocks allocated since track() and not freed; tracking stops.
int untrack();
// Blocks allocated by `owner` since track() and not freed, and their bytes.
int live(int owner, std::size_t *bytes = nullptr);

// Starts recording; the refuseNth allocation from now fails (1: the first; 0: none).
void record(int refuseNth);
// The events since record(), in order; recording stops.
std::vector<Event> stop();

// Results kept and messages made by the program itself are not the operations' blocks.
struct Pause {
    bool was;
    Pause();
    ~Pause();
};

} // namespace heap
