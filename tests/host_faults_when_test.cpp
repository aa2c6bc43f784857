// Which replies each WHEN picks, and what each kind does to a reply, on the faults'
// own library with the time given by the test: no line, no clock.

#include "tools/faults/faults.h"
#include "tools/words/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

const QByteArray kReply = "+25.3 C$\r\n";

// The replies (1, 2, ...) a fault acted on, the nth at times[n - 1] ms (or n * 100).
std::string picked(const char *spec, int replies, const std::vector<qint64> &times = {})
{
    faults::Faults f(1);
    f.add(spec);
    std::string acted;
    for (int n = 1; n <= replies; ++n) {
        tools::Outgoing out(kReply);
        f.apply(out, times.empty() ? n * 100 : times[size_t(n - 1)]);
        if (!out.acts.empty())
            acted += (acted.empty() ? "" : " ") + std::to_string(n);
    }
    return acted;
}

TEST(FaultWhen, PicksTheReplies)
{
    EXPECT_EQ(picked("drop", 4), "1 2 3 4");
    EXPECT_EQ(picked("drop@every3", 9), "3 6 9");
    EXPECT_EQ(picked("drop@after2", 5), "3 4 5");
    EXPECT_EQ(picked("drop@after0", 2), "1 2");
    EXPECT_EQ(picked("drop@at250ms", 5), "3 4 5");  // replies at 100, 200, ... ms
    EXPECT_EQ(picked("drop@100%", 3), "1 2 3");
    // A spell from the first reply that falls in it: 5 s from the third, at 300 ms.
    EXPECT_EQ(picked("hang=5s@after2", 6, {0, 100, 300, 4000, 5299, 5300}), "3 4 5");
    // At a time: the spell runs from that time, whenever the next reply comes.
    EXPECT_EQ(picked("hang=1s@at2s", 5, {1000, 2500, 2999, 3000, 9000}), "2 3");
    // Each 3rd reply starts a spell of 150 ms: the replies within it go too.
    EXPECT_EQ(picked("hang=150ms@every3", 7, {0, 100, 200, 300, 400, 500, 600}), "3 4 6 7");
}

// A share picks about its share, and the same seed picks the same replies.
TEST(FaultWhen, AShareIsSeeded)
{
    const auto run = [](std::uint32_t seed) {
        faults::Faults f(seed);
        f.add("drop@25%");
        std::string acted;
        for (int n = 1; n <= 400; ++n) {
            tools::Outgoing out(kReply);
            f.apply(out, n);
            acted += out.acts.empty() ? '.' : 'x';
        }
        return acted;
    };
    const std::string first = run(9);
    EXPECT_EQ(first, run(9));
    const long hits = std::count(first.begin(), first.end(), 'x');
    EXPECT_GT(hits, 60);   // 100 expected; beyond 4 standard deviations either way
    EXPECT_LT(hits, 140);
    EXPECT_NE(first, run(10));
}

// What each kind leaves of the reply: its bytes, the wait before each piece, the pace.
struct KindCase {
    const char *spec;
    std::vector<std::pair<QByteArray, qint64>> pieces;
    int byteMicros;
    QString what;
};

const KindCase kKinds[] = {
    {"drop", {}, 0, ""},
    {"late=200ms", {{kReply, 200}}, 0, "200 ms"},
    {"late=1.5s", {{kReply, 1500}}, 0, "1500 ms"},
    {"cut=4", {{"+25.", 0}}, 0, "4 of 10 bytes"},
    {"noise=0x55", {{"U" + kReply, 0}}, 0, "\"U\" first"},
    {"nocrlf", {{"+25.3 C$", 0}}, 0, ""},
    {"split", {{"+25.3", 0}, {" C$\r\n", 20}}, 0, "5 + 5 bytes, 20 ms apart"},
    {"split=7ms", {{"+25.3", 0}, {" C$\r\n", 7}}, 0, "5 + 5 bytes, 7 ms apart"},
    {"pace=9600", {{kReply, 0}}, 1042, "9600 baud"},
    {"pace=115200", {{kReply, 0}}, 87, "115200 baud"},
    {"hang=2s", {}, 0, "answers again in 2000 ms"},
};

TEST(FaultKinds, ShapeTheReply)
{
    for (const KindCase &c : kKinds) {
        SCOPED_TRACE(c.spec);
        faults::Faults f(3);
        f.add(c.spec);
        tools::Outgoing out(kReply);
        f.apply(out, 0);
        std::vector<std::pair<QByteArray, qint64>> pieces;
        for (const auto &p : out.pieces)
            pieces.push_back({p.bytes, p.delayMs});
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(out.byteMicros, c.byteMicros);
        ASSERT_EQ(out.acts.size(), 1u);
        EXPECT_EQ(out.acts[0].what, c.what);
    }
}

// A drawn cut is a reply cut short: some of it goes, never all and never none.
TEST(FaultKinds, DrawnCutLeavesPartOfTheReply)
{
    std::set<int> kept;
    for (int seed = 1; seed <= 200; ++seed) {
        faults::Faults f(seed);
        f.add("cut");
        tools::Outgoing out(kReply);
        f.apply(out, 0);
        const QByteArray sent = out.bytes();
        EXPECT_TRUE(kReply.startsWith(sent)) << seed;
        kept.insert(sent.size());
    }
    EXPECT_EQ(*kept.begin(), 1);
    EXPECT_EQ(*kept.rbegin(), kReply.size() - 1);
}

// Faults act in the order given; once nothing is left to send, the rest do not act.
TEST(FaultKinds, InOrderUntilNothingIsLeft)
{
    faults::Faults f(3);
    f.add("nocrlf");
    f.add("late=10ms");
    f.add("drop");
    f.add("noise=65");
    tools::Outgoing out(kReply);
    f.apply(out, 0);
    ASSERT_EQ(out.acts.size(), 3u);
    EXPECT_EQ(out.acts[0].fault, "nocrlf");
    EXPECT_EQ(out.acts[1].fault, "late");
    EXPECT_EQ(out.acts[2].fault, "drop");
    EXPECT_TRUE(out.bytes().isEmpty());
    EXPECT_EQ(f.active(), QStringList({"nocrlf", "late=10ms", "drop", "noise=65"}));
    EXPECT_FALSE(f.random());
    f.clear();
    EXPECT_TRUE(f.empty());
}

// Which faults draw from the seed, for the line that prints it.
TEST(FaultKinds, RandomWhenTheyDraw)
{
    const std::pair<const char *, bool> cases[] = {
        {"drop", false}, {"drop@5%", true}, {"late=5ms", false}, {"late=5..6ms", true},
        {"garble", true}, {"cut", true},   {"cut=3", false},     {"noise", true}, {"noise=1", false},
    };
    for (const auto &c : cases) {
        faults::Faults f(1);
        f.add(c.first);
        EXPECT_EQ(f.random(), c.second) << c.first;
    }
}

} // namespace
