// libFuzzer target: Qt 4's layout classes (qt4/qt4_values.h) against the real Qt 4.8.7
// this program links, at random. An input is a sequence of steps, each an operation
// of qt4_values_world.h on handles it names, with a size, a byte and, for the layout's
// half, an allocation to refuse. Each step runs in both worlds, Qt's and the
// layout's; then, and after every step, Qt's code reads both worlds alike and they
// must agree:
//   - every handle: size, capacity, bytes with the terminating zero, null and empty
//     state, whether detached, raw data or not, its block's reference count;
//   - which handles share a block, and the lists' blocks (alloc, begin, end) with
//     every record's flags, texts (their counts show every copy) and field;
//   - what the step did to the reference counts of Qt's shared null and empty values;
//   - the step's calls to malloc, realloc and free, and each world's live blocks with
//     their bytes;
//   - a step that runs out of memory (a block beyond the heap's limit) throws in Qt
//     and reports it in the layout, both leaving everything as it was.
// A refused allocation is the layout's alone (Qt would throw there): the operation
// must report it and leave its world untouched, with as many frees as mallocs. At the
// end both worlds go through Qt's destructors, whoever built their values: no live
// block may remain, and the shared values' counts are back where they started.
//
// The heap counter replaces malloc for the process (tests/support/qt4_heap.cpp), so
// this target runs under UndefinedBehaviorSanitizer without AddressSanitizer; the
// layout code under AddressSanitizer is the library's fuzz target, quorvane_fuzz.

#include "fuzz_input.h"
#include "qt4_values_world.h"

#include "qt4/qt4_runtime.h"
#include "support/qt4_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qt4diff;

const int kMaxSteps = 128;
// A larger block is refused, Qt's and the layout's alike.
const std::size_t kHeapLimit = std::size_t(1) << 22;
enum Owner { QtWorld, LayoutWorld };

// A reference count that is global (the shared null and empty values') says nothing
// of one world: what each step does to it is compared instead.
template <class V> void dropSharedCount(V &v)
{
    if (v.block != OwnBlock)
        v.ref = 0;
}

void dropSharedCounts(ListView &v)
{
    dropSharedCount(v);
    for (RecordView &r : v.records) {
        dropSharedCount(r.text1);
        dropSharedCount(r.text2);
        dropSharedCount(r.text3);
    }
}

struct WorldView {
    BytesView bytes[kHandles];
    TextView texts[kHandles];
    ListView lists[kHandles];
    TextView common, record;
    bool bytesShared[kHandles][kHandles], textsShared[kHandles][kHandles], listsShared[kHandles][kHandles];
    int liveBlocks;
    std::size_t liveBytes;

    bool operator==(const WorldView &o) const
    {
        for (int i = 0; i < kHandles; ++i) {
            if (!(bytes[i] == o.bytes[i] && texts[i] == o.texts[i] && lists[i] == o.lists[i]))
                return false;
            for (int j = 0; j < kHandles; ++j) {
                if (bytesShared[i][j] != o.bytesShared[i][j] || textsShared[i][j] != o.textsShared[i][j]
                    || listsShared[i][j] != o.listsShared[i][j])
                    return false;
            }
        }
        return common == o.common && record == o.record && liveBlocks == o.liveBlocks && liveBytes == o.liveBytes;
    }
};

std::ostream &operator<<(std::ostream &out, const WorldView &v)
{
    for (int i = 0; i < kHandles; ++i)
        out << "  bytes[" << i << "] " << v.bytes[i] << "\n";
    for (int i = 0; i < kHandles; ++i)
        out << "  texts[" << i << "] " << v.texts[i] << "\n";
    for (int i = 0; i < kHandles; ++i)
        out << "  lists[" << i << "] " << v.lists[i] << "\n";
    out << "  shared:";
    for (int i = 0; i < kHandles; ++i) {
        for (int j = i + 1; j < kHandles; ++j) {
            const std::string pair = " " + std::to_string(i) + "-" + std::to_string(j);
            out << (v.bytesShared[i][j] ? " bytes" + pair : "") << (v.textsShared[i][j] ? " texts" + pair : "")
                << (v.listsShared[i][j] ? " lists" + pair : "");
        }
    }
    return out << "\n  common " << v.common << ", record " << v.record << "\n  live blocks " << v.liveBlocks << ", "
               << v.liveBytes << " bytes\n";
}

WorldView viewOf(World &w, Owner owner)
{
    heap::Pause pause;
    WorldView v;
    for (int i = 0; i < kHandles; ++i) {
        v.bytes[i] = view(w.bytes[i]);
        dropSharedCount(v.bytes[i]);
        v.texts[i] = view(w.texts[i]);
        dropSharedCount(v.texts[i]);
        v.lists[i] = view(w.lists[i]);
        dropSharedCounts(v.lists[i]);
        for (int j = 0; j < kHandles; ++j) {
            v.bytesShared[i][j] = w.bytes[i].isSharedWith(w.bytes[j]);
            v.textsShared[i][j] = w.texts[i].isSharedWith(w.texts[j]);
            v.listsShared[i][j] = std::memcmp(&w.lists[i], &w.lists[j], sizeof(void *)) == 0;
        }
    }
    v.common = view(w.common);
    v.record = view(w.record.hostText1);
    v.liveBlocks = heap::live(owner, &v.liveBytes);
    return v;
}

struct SharedCounts {
    int bytesNull, bytesEmpty, textNull, textEmpty, listNull;
    bool operator==(const SharedCounts &o) const
    {
        return bytesNull == o.bytesNull && bytesEmpty == o.bytesEmpty && textNull == o.textNull
            && textEmpty == o.textEmpty && listNull == o.listNull;
    }
    SharedCounts operator-(const SharedCounts &o) const
    {
        return {bytesNull - o.bytesNull, bytesEmpty - o.bytesEmpty, textNull - o.textNull, textEmpty - o.textEmpty,
                listNull - o.listNull};
    }
};

std::ostream &operator<<(std::ostream &out, const SharedCounts &c)
{
    return out << "{bytes null " << c.bytesNull << ", bytes empty " << c.bytesEmpty << ", text null " << c.textNull
               << ", text empty " << c.textEmpty << ", list null " << c.listNull << "}";
}

SharedCounts sharedCounts()
{
    heap::Pause pause;
    return {byteArrayNullRef(), byteArrayEmptyRef(), stringNullRef(), stringEmptyRef(), listNullRef()};
}

std::string printed(std::vector<heap::Event> events)
{
    std::ostringstream out;
    for (const heap::Event &e : events)
        out << " " << e;
    return out.str();
}

// What one half of a step did.
struct Half {
    bool ok = true;  // Qt: did not throw; layout: reported no memory running out
    std::vector<heap::Event> events;
    SharedCounts counts;  // the step's change to them
};

int count(const std::vector<heap::Event> &events, heap::Kind kind, bool refusedOnPurpose = false)
{
    return int(std::count_if(events.begin(), events.end(), [&](const heap::Event &e) {
        return e.kind == kind && (!refusedOnPurpose || e.size == 0);
    }));
}

Half runQt(const Operation &op, World &w, const Args &args)
{
    Half h;
    const SharedCounts before = sharedCounts();
    heap::owner = QtWorld;
    heap::record(0);
    try {
        op.qt(w, args);
    } catch (const std::bad_alloc &) {
        h.ok = false;
    }
    h.events = heap::stop();
    // Qt throws at the allocation refused: what follows is the exception's own block.
    if (!h.ok) {
        auto refused = std::find_if(h.events.begin(), h.events.end(),
                                    [](const heap::Event &e) { return e.kind == heap::Refused; });
        if (refused != h.events.end())
            h.events.erase(refused + 1, h.events.end());
    }
    h.counts = sharedCounts() - before;
    return h;
}

Half runLayout(const Operation &op, World &w, const Args &args, int refuseNth)
{
    Half h;
    const SharedCounts before = sharedCounts();
    heap::owner = LayoutWorld;
    heap::record(refuseNth);
    h.ok = op.layout ? op.layout(w, args) : (op.qt(w, args), true);
    h.events = heap::stop();
    h.counts = sharedCounts() - before;
    return h;
}

[[noreturn]] void violation(int step, const Operation &op, const Args &args, const std::string &what,
                            World &qt, World &mine)
{
    std::cerr << "qt4_values_fuzz: step " << step << ", " << op.name << " (" << args.i << ", " << args.j << ", size "
              << args.size << "): " << what << "\nQt's world:\n"
              << viewOf(qt, QtWorld) << "the layout's world:\n"
              << viewOf(mine, LayoutWorld);
    std::cerr.flush();
    std::abort();
}

std::vector<heap::Event> sorted(std::vector<heap::Event> events)
{
    std::sort(events.begin(), events.end());
    return events;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!quorvane::qt4::bind()) {
        std::fprintf(stderr, "qt4_values_fuzz: %s\n", quorvane::qt4::binding().failure);
        std::exit(2);
    }
    heap::limit = kHeapLimit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Reader in(data, size);
    const SharedCounts start = sharedCounts();
    alignas(World) unsigned char qtStore[sizeof(World)], layoutStore[sizeof(World)];

    heap::track();
    heap::owner = QtWorld;
    World &qt = *new (qtStore) World;
    heap::owner = LayoutWorld;
    World &mine = *new (layoutStore) World;

    for (int step = 0; step < kMaxSteps && !in.atEnd(); ++step) {
        const Operation &op = kOperations[in.byte() % kOperationCount];
        const std::uint8_t handles = in.byte();
        Args args;
        args.i = (handles & 0x0F) % kHandles;
        args.j = (handles >> 4) % kHandles;
        args.size = sizeFrom(in.byte());
        args.c = char(in.byte());
        const std::uint8_t refusal = in.byte();
        // One step in eight refuses one of the layout's first four allocations.
        const int refuseNth = op.layout && (refusal & 0x70) == 0x70 ? 1 + (refusal & 3) : 0;

        WorldView before;  // what a refused allocation must leave as it was
        if (refuseNth)
            before = viewOf(mine, LayoutWorld);
        const Half layout = runLayout(op, mine, args, refuseNth);
        // Events past the counter's room would make every comparison below meaningless.
        if (heap::overflow)
            violation(step, op, args, "more heap events or blocks than the counter keeps", qt, mine);
        if (refuseNth && count(layout.events, heap::Refused, true)) {
            if (layout.ok)
                violation(step, op, args, "an allocation refused, and the layout reported none", qt, mine);
            std::ostringstream what;
            if (!(viewOf(mine, LayoutWorld) == before))
                what << "an allocation refused, and the values changed";
            else if (!(layout.counts == SharedCounts{0, 0, 0, 0, 0}))
                what << "an allocation refused, and the shared values' counts changed by " << layout.counts;
            else if (count(layout.events, heap::Realloc) || count(layout.events, heap::Refused) != 1
                     || count(layout.events, heap::Malloc) != count(layout.events, heap::Free))
                what << "an allocation refused, and the heap calls do not balance:" << printed(layout.events);
            if (!what.str().empty())
                violation(step, op, args, what.str(), qt, mine);
            continue;  // Qt would have thrown: its world stays as it is
        }
        const Half qtHalf = runQt(op, qt, args);
        if (heap::overflow)
            violation(step, op, args, "more heap events or blocks than the counter keeps", qt, mine);

        std::ostringstream what;
        if (qtHalf.ok != layout.ok)
            what << (qtHalf.ok ? "the layout ran out of memory where Qt did not"
                               : "Qt ran out of memory where the layout did not");
        else if (!(viewOf(qt, QtWorld) == viewOf(mine, LayoutWorld)))
            what << "the worlds differ";
        else if (!(qtHalf.counts == layout.counts))
            what << "the shared values' counts changed by " << qtHalf.counts << " in Qt, by " << layout.counts
                 << " in the layout";
        else if (sorted(qtHalf.events) != sorted(layout.events))
            what << "heap calls differ: Qt" << printed(qtHalf.events) << ", layout" << printed(layout.events);
        if (!what.str().empty())
            violation(step, op, args, what.str(), qt, mine);
    }

    qt.~World();
    mine.~World();
    const int live = heap::untrack();
    if (live != 0) {
        std::fprintf(stderr, "qt4_values_fuzz: %d blocks outlive both worlds\n", live);
        std::abort();
    }
    if (!(sharedCounts() == start)) {
        std::cerr << "qt4_values_fuzz: the shared values' counts end at " << sharedCounts() << ", began at " << start
                  << "\n";
        std::abort();
    }
    return 0;
}
