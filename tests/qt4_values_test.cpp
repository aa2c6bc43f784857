// Qt 4's layout classes (qt4/qt4_values.h) against the real Qt 4.8.7 this program
// links. Each operation runs twice from the same start: once through Qt's own code,
// once through the layout classes bound to this process's Qt Core. Qt's code then reads
// both results the same way (a layout value is one pointer, as Qt's is, so the handle
// is read as the Qt type): sizes, bytes with the terminating zero, capacities, the
// blocks' reference counts and those of Qt's shared null and empty values, and the
// calls to malloc, realloc and free that Qt's qMalloc, qRealloc and qFree (and the
// host's new and delete) make. Starts are built by Qt or by the layout code, and every
// value is freed by Qt's destructors at the end, so each side frees what the other
// built. Then memory runs out at each allocation the layout operation makes: it must
// report that and leave every value as it was, with nothing leaked.

//
// The heap counter (support/qt4_heap.h) and what Qt reads of a value
// (support/qt4_views.h) are shared with the random differential, fuzz/qt4_values_fuzz.cpp.

#include "qt4/qt4_runtime.h"
#include "qt4/qt4_values.h"
#include "support/qt4_heap.h"
#include "support/qt4_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <vector>

// Qt 4.8's growth rule: its Qt Core exports it, no public header declares it.
int qAllocMore(int alloc, int extra);

namespace {

using namespace qt4view;

// ---------------------------------------------------------------------------------
// The values an operation works on, with what Qt reads of them. `a` is the value
// operated on; `b` another that may share a's block, or be the source of a copy.

struct Bytes {
    char raw[12];  // each run's own bytes for fromRawData
    QByteArray a, b;

    Bytes() { std::memcpy(raw, "rawbytes", 9); }

    struct View {
        BytesView a, b;
        bool shared;
        bool operator==(const View &o) const { return a == o.a && b == o.b && shared == o.shared; }
    };
    View view()
    {
        View v = {qt4view::view(a), qt4view::view(b), a.isSharedWith(b)};
        return v;
    }
    static Refs refs()
    {
        Refs r = {byteArrayNullRef(), byteArrayEmptyRef()};
        return r;
    }
    void handles(const void **h) const
    {
        std::memcpy(&h[0], &a, sizeof(void *));
        std::memcpy(&h[1], &b, sizeof(void *));
    }
    // The layout classes' accessors read what Qt's do.
    void expectLayoutReadsAsQt()
    {
        for (QByteArray *q : {&a, &b}) {
            qt4::ByteArray &l = layout(*q);
            EXPECT_EQ(l.size(), q->size());
            EXPECT_EQ(l.capacity(), q->capacity());
            EXPECT_EQ(l.isNull(), q->isNull());
            EXPECT_EQ(l.isEmpty(), q->isEmpty());
            EXPECT_EQ(l.isDetached(), q->isDetached());
            EXPECT_EQ(l.constData(), q->constData());
        }
        EXPECT_EQ(layout(a).isSharedWith(layout(b)), a.isSharedWith(b));
    }
};

std::ostream &operator<<(std::ostream &out, const Bytes::View &v)
{
    return out << "a " << v.a << ", b " << v.b << (v.shared ? ", shared" : ", not shared");
}

struct Texts {
    QString a, b;

    struct View {
        TextView a, b;
        bool shared;
        bool operator==(const View &o) const { return a == o.a && b == o.b && shared == o.shared; }
    };
    View view()
    {
        View v = {qt4view::view(a), qt4view::view(b), a.isSharedWith(b)};
        return v;
    }
    static Refs refs()
    {
        Refs r = {stringNullRef(), stringEmptyRef()};
        return r;
    }
    void handles(const void **h) const
    {
        std::memcpy(&h[0], &a, sizeof(void *));
        std::memcpy(&h[1], &b, sizeof(void *));
    }
    void expectLayoutReadsAsQt()
    {
        EXPECT_EQ(layout(a).isNull(), a.isNull());
        EXPECT_EQ(layout(b).isNull(), b.isNull());
        EXPECT_EQ(layout(a).isSharedWith(layout(b)), a.isSharedWith(b));
    }
};

std::ostream &operator<<(std::ostream &out, const Texts::View &v)
{
    return out << "a " << v.a << ", b " << v.b << (v.shared ? ", shared" : ", not shared");
}

struct Lists {
    QString common;    // every record's second text: one block, its count shows every copy
    VarRecord record;  // the record an append adds
    QList<VarRecord> a, b;
    int numbered = 0;

    Lists() { record = next(); }

    VarRecord next()
    {
        if (common.isNull())
            common = QString::fromLatin1("common text");
        return numberedRecord(++numbered, common);
    }
    void fill(QList<VarRecord> &l, int n)
    {
        for (int i = 0; i < n; ++i)
            l.append(next());
    }
    void fillByLayout(QList<VarRecord> &l, int n)
    {
        for (int i = 0; i < n; ++i) {
            const VarRecord r = next();
            ASSERT_NE(layout(l).append(reinterpret_cast<const LayoutVar &>(r)), nullptr);
        }
    }

    struct View {
        ListView a, b;
        TextView common, record;
        bool shared;
        bool operator==(const View &o) const
        {
            return a == o.a && b == o.b && common == o.common && record == o.record && shared == o.shared;
        }
    };
    View view()
    {
        View v = {qt4view::view(a), qt4view::view(b), qt4view::view(common), qt4view::view(record.hostText1), a.isSharedWith(b)};
        return v;
    }
    static Refs refs()
    {
        Refs r = {listNullRef(), 0};
        return r;
    }
    void handles(const void **h) const
    {
        std::memcpy(&h[0], &a, sizeof(void *));
        std::memcpy(&h[1], &b, sizeof(void *));
    }
    void expectLayoutReadsAsQt()
    {
        for (QList<VarRecord> *q : {&a, &b}) {
            EXPECT_EQ(layout(*q).isEmpty(), q->isEmpty());
            EXPECT_EQ(layout(*q).size(), q->size());
        }
        EXPECT_EQ(layout(a).isSharedWith(layout(b)), a.isSharedWith(b));
    }
};

std::ostream &operator<<(std::ostream &out, const Lists::View &v)
{
    return out << "a " << v.a << ", b " << v.b << ", common " << v.common << ", record " << v.record
               << (v.shared ? ", shared" : ", not shared");
}

// ---------------------------------------------------------------------------------
// Starts, operations and one run of an operation from a start.

template <class Values> struct Start {
    const char *name;
    void (*build)(Values &);
};

template <class Values> struct Operation {
    const char *name;
    void (*qt)(Values &);
    bool (*layout)(Values &);  // false: memory ran out
};

template <class Values> struct Outcome {
    bool result = true;
    typename Values::View before, after;
    Refs refsBefore, refsAfter;
    const void *handlesBefore[2], *handlesAfter[2];
    std::vector<heap::Event> events;  // the operation's calls, in order
    int leaked = 0;                   // blocks of the run that outlived its values
    bool overflow = false;
};

template <class Values>
Outcome<Values> run(const Start<Values> &start, const Operation<Values> &op, bool byLayout, int refuseNth = 0)
{
    Outcome<Values> out;
    heap::track();
    {
        Values values;
        start.build(values);
        {
            heap::Pause pause;
            out.before = values.view();
            out.refsBefore = Values::refs();
            values.handles(out.handlesBefore);
        }
        heap::record(refuseNth);
        if (byLayout)
            out.result = op.layout(values);
        else
            op.qt(values);
        std::vector<heap::Event> events = heap::stop();
        heap::Pause pause;
        out.events = events;
        out.after = values.view();
        out.refsAfter = Values::refs();
        values.handles(out.handlesAfter);
        values.expectLayoutReadsAsQt();
    }
    out.overflow = heap::overflow;
    out.leaked = heap::untrack();
    return out;
}

std::vector<heap::Event> sorted(std::vector<heap::Event> events)
{
    std::sort(events.begin(), events.end());
    return events;
}

int count(const std::vector<heap::Event> &events, heap::Kind kind)
{
    return int(std::count_if(events.begin(), events.end(), [kind](const heap::Event &e) { return e.kind == kind; }));
}

Refs delta(const Refs &before, const Refs &after)
{
    Refs d = {after.null - before.null, after.empty - before.empty};
    return d;
}

// The operation through Qt and through the layout classes from every start: the same
// values, the same counts, the same calls to the heap (in any order: Qt allocates an
// appended record after the list's block, the layout code before it), nothing leaked.
// Then each allocation the layout operation made is refused in turn.
template <class Values> void compareFromEveryStart(const Operation<Values> &op, const std::vector<Start<Values>> &starts)
{
    ASSERT_TRUE(qt4::bind()) << qt4::binding().failure;
    for (const Start<Values> &start : starts) {
        SCOPED_TRACE(std::string(op.name) + ", from " + start.name);
        const Outcome<Values> qt = run(start, op, false);
        const Outcome<Values> mine = run(start, op, true);
        ASSERT_FALSE(qt.overflow || mine.overflow);
        ASSERT_EQ(qt.before, mine.before) << "the start is not built alike twice";
        ASSERT_TRUE(mine.result) << "the layout operation reported memory running out";
        EXPECT_EQ(qt.after, mine.after);
        EXPECT_EQ(delta(qt.refsBefore, qt.refsAfter), delta(mine.refsBefore, mine.refsAfter));
        EXPECT_EQ(sorted(qt.events), sorted(mine.events)) << "heap calls, in order: Qt " << testing::PrintToString(qt.events)
                                                          << ", layout " << testing::PrintToString(mine.events);
        EXPECT_EQ(qt.leaked, 0);
        EXPECT_EQ(mine.leaked, 0);

        const int allocations = count(mine.events, heap::Malloc) + count(mine.events, heap::Realloc);
        for (int refused = 1; refused <= allocations; ++refused) {
            SCOPED_TRACE("allocation " + std::to_string(refused) + " of " + std::to_string(allocations) + " refused");
            const Outcome<Values> out = run(start, op, true, refused);
            ASSERT_FALSE(out.overflow);
            EXPECT_FALSE(out.result);
            EXPECT_EQ(out.after, out.before);
            EXPECT_EQ(out.refsAfter, out.refsBefore);
            EXPECT_EQ(out.handlesAfter[0], out.handlesBefore[0]);
            EXPECT_EQ(out.handlesAfter[1], out.handlesBefore[1]);
            EXPECT_EQ(count(out.events, heap::Refused), 1);
            EXPECT_EQ(count(out.events, heap::Realloc), 0);
            EXPECT_EQ(count(out.events, heap::Malloc), count(out.events, heap::Free)) << testing::PrintToString(out.events);
            EXPECT_EQ(out.leaked, 0);
        }
    }
}

template <class Values> std::string operationName(const testing::TestParamInfo<Operation<Values>> &info)
{
    return info.param.name;
}

// ---------------------------------------------------------------------------------
// QByteArray

const std::vector<Start<Bytes>> kByteStarts = {
    {"null", [](Bytes &) {}},
    {"shared empty", [](Bytes &v) { v.a = QByteArray("", 0); }},
    {"own, by Qt", [](Bytes &v) { v.a = QByteArray("abcdef"); }},
    {"own, by layout", [](Bytes &v) { ASSERT_TRUE(layout(v.a).assign("abcdef", 6)); }},
    {"roomy, by Qt", [](Bytes &v) {
         v.a.resize(100);
         v.a.resize(60);
         v.a.fill('r');
     }},
    {"roomy, by layout", [](Bytes &v) {
         ASSERT_TRUE(layout(v.a).resize(100));
         ASSERT_TRUE(layout(v.a).resize(60));
         ASSERT_TRUE(layout(v.a).fill('r', -1));
     }},
    {"shared, by Qt", [](Bytes &v) {
         v.a = QByteArray("abcdef");
         v.b = v.a;
     }},
    {"shared, by layout", [](Bytes &v) {
         ASSERT_TRUE(layout(v.a).assign("abcdef", 6));
         layout(v.b) = layout(v.a);
     }},
    {"raw data", [](Bytes &v) { v.a = QByteArray::fromRawData(v.raw, 8); }},
    {"raw data, shared", [](Bytes &v) {
         v.a = QByteArray::fromRawData(v.raw, 8);
         v.b = v.a;
     }},
    {"null, b own by Qt", [](Bytes &v) { v.b = QByteArray("source"); }},
    {"own by Qt, b own by layout", [](Bytes &v) {
         v.a = QByteArray("abc");
         ASSERT_TRUE(layout(v.b).assign("source", 6));
     }},
};

// A resize leaves the bytes past the old size as the heap had them; they are set
// afterwards, in place (no detach), so that only what resize defines is compared.
void setNewBytes(char *data, int from, int to)
{
    if (to > from)
        std::memset(data + from, '~', std::size_t(to - from));
}

void resized(QByteArray &a, int size)
{
    const int old = a.size();
    a.resize(size);
    setNewBytes(a.data_ptr()->data, old, a.size());
}

bool resizedByLayout(QByteArray &a, int size)
{
    const int old = a.size();
    if (!layout(a).resize(size))
        return false;
    setNewBytes(layout(a).data_ptr()->data, old, layout(a).size());
    return true;
}

const Operation<Bytes> kByteOperations[] = {
    {"DefaultOverA",
     [](Bytes &v) {
         v.a.~QByteArray();
         new (&v.a) QByteArray();
     },
     [](Bytes &v) {
         layout(v.a).~ByteArray();
         new (&v.a) qt4::ByteArray();
         return true;
     }},
    {"CopyOfBOverA",
     [](Bytes &v) {
         v.a.~QByteArray();
         new (&v.a) QByteArray(v.b);
     },
     [](Bytes &v) {
         layout(v.a).~ByteArray();
         new (&v.a) qt4::ByteArray(layout(v.b));
         return true;
     }},
    {"AssignB", [](Bytes &v) { v.a = v.b; },
     [](Bytes &v) {
         layout(v.a) = layout(v.b);
         return true;
     }},
    {"AssignA", [](Bytes &v) { v.a = *&v.a; },
     [](Bytes &v) {
         layout(v.a) = *&layout(v.a);
         return true;
     }},
    {"Swap", [](Bytes &v) { v.a.swap(v.b); },
     [](Bytes &v) {
         layout(v.a).swap(layout(v.b));
         return true;
     }},
    {"Clear", [](Bytes &v) { v.a.clear(); },
     [](Bytes &v) {
         layout(v.a).clear();
         return true;
     }},
    {"Empty", [](Bytes &v) { v.a = QByteArray("", 0); },
     [](Bytes &v) {
         layout(v.a) = qt4::ByteArray::empty();
         return true;
     }},
    {"AssignNullBytes", [](Bytes &v) { v.a = QByteArray(static_cast<const char *>(0), 5); },
     [](Bytes &v) { return layout(v.a).assign(0, 5); }},
    {"AssignNoBytes", [](Bytes &v) { v.a = QByteArray("xy", 0); }, [](Bytes &v) { return layout(v.a).assign("xy", 0); }},
    {"AssignBytes", [](Bytes &v) { v.a = QByteArray("assigned", 8); },
     [](Bytes &v) { return layout(v.a).assign("assigned", 8); }},
    // A negative size is not a C string in Qt 4.8: the shared empty value.
    {"AssignCString", [](Bytes &v) { v.a = QByteArray("a C string", -1); },
     [](Bytes &v) { return layout(v.a).assign("a C string", -1); }},
    {"Reserve0", [](Bytes &v) { v.a.reserve(0); }, [](Bytes &v) { return layout(v.a).reserve(0); }},
    {"Reserve4", [](Bytes &v) { v.a.reserve(4); }, [](Bytes &v) { return layout(v.a).reserve(4); }},
    {"Reserve200", [](Bytes &v) { v.a.reserve(200); }, [](Bytes &v) { return layout(v.a).reserve(200); }},
    // data() unshares; the byte written through it shows whether it did.
    {"DataWritten",
     [](Bytes &v) {
         char *p = v.a.data();
         if (v.a.size())
             p[0] = '#';
     },
     [](Bytes &v) {
         char *p = layout(v.a).data();
         if (p && layout(v.a).size())
             p[0] = '#';
         return p != 0;
     }},
    {"Resize0", [](Bytes &v) { resized(v.a, 0); }, [](Bytes &v) { return resizedByLayout(v.a, 0); }},
    {"ResizeMinus1", [](Bytes &v) { resized(v.a, -1); }, [](Bytes &v) { return resizedByLayout(v.a, -1); }},
    {"Resize2", [](Bytes &v) { resized(v.a, 2); }, [](Bytes &v) { return resizedByLayout(v.a, 2); }},
    {"Resize5", [](Bytes &v) { resized(v.a, 5); }, [](Bytes &v) { return resizedByLayout(v.a, 5); }},
    {"Resize40", [](Bytes &v) { resized(v.a, 40); }, [](Bytes &v) { return resizedByLayout(v.a, 40); }},
    {"Resize200", [](Bytes &v) { resized(v.a, 200); }, [](Bytes &v) { return resizedByLayout(v.a, 200); }},
    {"FillKeepingSize", [](Bytes &v) { v.a.fill('f', -1); }, [](Bytes &v) { return layout(v.a).fill('f', -1); }},
    {"Fill0", [](Bytes &v) { v.a.fill('g', 0); }, [](Bytes &v) { return layout(v.a).fill('g', 0); }},
    {"Fill3", [](Bytes &v) { v.a.fill('h', 3); }, [](Bytes &v) { return layout(v.a).fill('h', 3); }},
    {"Fill80", [](Bytes &v) { v.a.fill('i', 80); }, [](Bytes &v) { return layout(v.a).fill('i', 80); }},
};

class ByteArrayAgainstQt : public testing::TestWithParam<Operation<Bytes>> {};

TEST_P(ByteArrayAgainstQt, FromEveryStart)
{
    compareFromEveryStart(GetParam(), kByteStarts);
}

INSTANTIATE_TEST_SUITE_P(Qt4Values, ByteArrayAgainstQt, testing::ValuesIn(kByteOperations), operationName<Bytes>);

// ---------------------------------------------------------------------------------
// QString: the layout class only holds, copies and releases them.

const std::vector<Start<Texts>> kTextStarts = {
    {"null", [](Texts &) {}},
    {"shared empty", [](Texts &v) { v.a = QString(""); }},
    {"own", [](Texts &v) { v.a = QString::fromLatin1("text of a"); }},
    {"shared", [](Texts &v) {
         v.a = QString::fromLatin1("text of a");
         v.b = v.a;
     }},
    {"shared, by layout", [](Texts &v) {
         v.b = QString::fromLatin1("text of b");
         layout(v.a) = layout(v.b);
     }},
    {"own, b own", [](Texts &v) {
         v.a = QString::fromLatin1("text of a");
         v.b = QString::fromLatin1("text of b");
     }},
    {"null, b shared empty", [](Texts &v) { v.b = QString(""); }},
};

const Operation<Texts> kTextOperations[] = {
    {"DefaultOverA",
     [](Texts &v) {
         v.a.~QString();
         new (&v.a) QString();
     },
     [](Texts &v) {
         layout(v.a).~String();
         new (&v.a) qt4::String();
         return true;
     }},
    {"CopyOfBOverA",
     [](Texts &v) {
         v.a.~QString();
         new (&v.a) QString(v.b);
     },
     [](Texts &v) {
         layout(v.a).~String();
         new (&v.a) qt4::String(layout(v.b));
         return true;
     }},
    {"AssignB", [](Texts &v) { v.a = v.b; },
     [](Texts &v) {
         layout(v.a) = layout(v.b);
         return true;
     }},
};

class StringAgainstQt : public testing::TestWithParam<Operation<Texts>> {};

TEST_P(StringAgainstQt, FromEveryStart)
{
    compareFromEveryStart(GetParam(), kTextStarts);
}

INSTANTIATE_TEST_SUITE_P(Qt4Values, StringAgainstQt, testing::ValuesIn(kTextOperations), operationName<Texts>);

// ---------------------------------------------------------------------------------
// QList<VarRecord>: records larger than a pointer, each in a block of its own.

const std::vector<Start<Lists>> kListStarts = {
    {"null", [](Lists &) {}},
    {"one record, by Qt", [](Lists &v) { v.fill(v.a, 1); }},
    {"one record, by layout", [](Lists &v) { v.fillByLayout(v.a, 1); }},
    {"full, by Qt", [](Lists &v) { v.fill(v.a, 3); }},
    {"full, by layout", [](Lists &v) { v.fillByLayout(v.a, 3); }},
    // Five records take a block of five; the first ones removed leave their room at
    // the front: more than two thirds of it (moved to the front on an append), or
    // just two thirds (the block grows).
    {"full, room at the front", [](Lists &v) {
         v.fill(v.a, 5);
         for (int i = 0; i < 4; ++i)
             v.a.removeFirst();
     }},
    {"full, two thirds at the front", [](Lists &v) {
         v.fill(v.a, 5);
         for (int i = 0; i < 3; ++i)
             v.a.removeFirst();
     }},
    {"shared, by Qt", [](Lists &v) {
         v.fill(v.a, 2);
         v.b = v.a;
     }},
    {"shared, by layout", [](Lists &v) {
         v.fillByLayout(v.a, 2);
         v.b = v.a;
     }},
    {"shared, room at the front", [](Lists &v) {
         v.fill(v.a, 5);
         for (int i = 0; i < 3; ++i)
             v.a.removeFirst();
         v.b = v.a;
     }},
    {"null, b own", [](Lists &v) { v.fill(v.b, 2); }},
};

const Operation<Lists> kListOperations[] = {
    {"DefaultOverA",
     [](Lists &v) {
         v.a.~QList<VarRecord>();
         new (&v.a) QList<VarRecord>();
     },
     [](Lists &v) {
         layout(v.a).~List<LayoutVar>();
         new (&v.a) qt4::List<LayoutVar>();
         return true;
     }},
    {"Append", [](Lists &v) { v.a.append(v.record); },
     [](Lists &v) { return layout(v.a).append(reinterpret_cast<const LayoutVar &>(v.record)) != 0; }},
    {"Clear", [](Lists &v) { v.a.clear(); },
     [](Lists &v) {
         layout(v.a).clear();
         return true;
     }},
};

class ListAgainstQt : public testing::TestWithParam<Operation<Lists>> {};

TEST_P(ListAgainstQt, FromEveryStart)
{
    compareFromEveryStart(GetParam(), kListStarts);
}

INSTANTIATE_TEST_SUITE_P(Qt4Values, ListAgainstQt, testing::ValuesIn(kListOperations), operationName<Lists>);

// ---------------------------------------------------------------------------------
// The growth rule on its own: Qt's wherever Qt's arithmetic stays within an int, for
// a byte array's header and a list's. Where a size and its header together pass
// INT_MAX (a host's GetRegisterData count of a billion words reaches it), Qt's sum
// wraps to a negative size; the layout's asks for no block an int can count, which
// every allocation then refuses, with no overflow on the way.

TEST(Qt4Values, GrowthRuleIsQtsWithinAnInt)
{
    const int sizes[] = {0, 1, 7, 8, 43, 44, 45, 56, 57, 63, 64, 100, 4075, 4076, 4077, 4096, 8172, 1 << 20,
                         INT_MAX / 2 - 21, INT_MAX / 2 - 20, INT_MAX / 2, INT_MAX - 21, INT_MAX - 20};
    for (int extra : {int(sizeof(qt4::ByteArrayData)), qt4::kListHeaderSize}) {
        for (int size : sizes)
            EXPECT_EQ(qt4::allocMore(size, extra), qAllocMore(size, extra)) << "size " << size << ", header " << extra;
    }
    EXPECT_EQ(qt4::allocMore(0, 0), 0);
}

TEST(Qt4Values, GrowthRuleAsksNoBlockPastAnInt)
{
    const int header = int(sizeof(qt4::ByteArrayData));
    for (int size : {INT_MAX - header + 1, INT_MAX - 2, INT_MAX - 1, INT_MAX})
        EXPECT_EQ(qt4::allocMore(size, header), INT_MAX) << "size " << size;
}

// ---------------------------------------------------------------------------------
// What the comparisons rest on.

TEST(Qt4Values, BindsThisProcessQt)
{
    ASSERT_TRUE(qt4::bind()) << qt4::binding().failure;
    EXPECT_EQ(qt4::binding().names, qt4::ItaniumNames);
    QByteArray bytes;
    QString text;
    QList<VarRecord> list;
    EXPECT_EQ(static_cast<void *>(qt4::runtime.byteArrayNull), static_cast<void *>(bytes.data_ptr()));
    EXPECT_EQ(static_cast<void *>(qt4::runtime.byteArrayEmpty), static_cast<void *>(QByteArray("", 0).data_ptr()));
    EXPECT_EQ(static_cast<void *>(qt4::runtime.stringNull), static_cast<void *>(text.data_ptr()));
    EXPECT_EQ(static_cast<void *>(qt4::runtime.stringEmpty), static_cast<void *>(QString("").data_ptr()));
    EXPECT_EQ(static_cast<const void *>(qt4::runtime.listNull), static_cast<const void *>(listData(list)));
    EXPECT_STREQ(qt4::runtime.qVersion(), qVersion());
}

// The heap counter sees Qt's calls: a byte array of 6 is one block of Qt's 20-byte
// header and 7 bytes; a list record is a block of its own.
TEST(Qt4Values, CountsQtsHeapCalls)
{
    heap::track();
    heap::record(0);
    {
        QByteArray bytes("abcdefg", 6);
        QList<VarRecord> list;
        list.append(VarRecord());
    }
    const std::vector<heap::Event> events = heap::stop();
    EXPECT_EQ(heap::untrack(), 0);
    const std::vector<heap::Event> expected = {
        {heap::Malloc, 20 + 6}, {heap::Malloc, 20 + 3 * sizeof(void *)}, {heap::Malloc, sizeof(VarRecord)},
        {heap::Free, sizeof(VarRecord)}, {heap::Free, 20 + 3 * sizeof(void *)}, {heap::Free, 20 + 6}};
    EXPECT_EQ(events, expected);
}

// Clearing a list frees each record (its own first text with it) and then the block,
// unless another list shares them: then nothing is freed and that list still reads
// every record.
TEST(Qt4Values, ClearReleasesRecordsNoOtherListShares)
{
    ASSERT_TRUE(qt4::bind());
    const Operation<Lists> &clear = kListOperations[2];
    ASSERT_STREQ(clear.name, "Clear");
    const Start<Lists> unshared = {"three records", [](Lists &v) { v.fill(v.a, 3); }};
    const Start<Lists> shared = {"three records, shared", [](Lists &v) {
                                     v.fill(v.a, 3);
                                     v.b = v.a;
                                 }};
    const std::size_t text = 20 + 2 * std::strlen("record 1");
    const std::size_t block = 20 + 3 * sizeof(void *);

    const Outcome<Lists> freed = run(unshared, clear, true);
    const std::vector<heap::Event> frees = {{heap::Free, sizeof(VarRecord)}, {heap::Free, sizeof(VarRecord)},
                                            {heap::Free, sizeof(VarRecord)}, {heap::Free, text},
                                            {heap::Free, text},              {heap::Free, text},
                                            {heap::Free, block}};
    EXPECT_EQ(sorted(freed.events), sorted(frees));
    EXPECT_EQ(freed.after.common.ref, freed.before.common.ref - 3);
    EXPECT_TRUE(freed.after.a.isEmpty);

    const Outcome<Lists> kept = run(shared, clear, true);
    EXPECT_TRUE(kept.events.empty()) << testing::PrintToString(kept.events);
    EXPECT_EQ(kept.after.b.records, kept.before.b.records);
    EXPECT_EQ(kept.after.b.ref, 1);
    ASSERT_EQ(kept.after.b.records.size(), 3u);
    EXPECT_EQ(kept.after.b.records[2].text1.text, "record 4");  // the start's record is number 1
    EXPECT_EQ(kept.after.b.records[2].field16, 1004);
}

} // namespace
