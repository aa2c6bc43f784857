// quorvane-host's gathering rules, with no line and no clock: each case feeds reads and
// moments of quiet at given times, asks the built driver about every run as the host
// does, and lists what the host would say and hand on.

#include "support/driver_fixture.h"
#include "tools/host/gatherer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using host::DropReason;
using host::Gatherer;
using host::GatherStep;
using host::EndingNote;
using namespace std::string_literals;

namespace {

// A read at `atMs`, or (with `quiet`) the host's quiet timer firing then.
struct Event {
    std::string bytes;
    qint64 atMs;
    bool quiet = false;
};
Event quietAt(qint64 atMs) { return {"", atMs, true}; }

struct GatherCase {
    const char *name;
    qint64 noteEveryMs;
    std::vector<Event> events;
    // "note" (on a CR without LF), "note again" (its short line), "note lf" (on an LF
    // without CR), "dropped <why> <bytes>", "frame <bytes>" (a run the driver took),
    // and "CR waits" after a read that leaves a CR last (the host starts its quiet
    // timer).
    std::vector<std::string> said;
};

const qint64 kMinute = 60000;
const std::string kNote = "note";
const std::string kNoteAgain = "note again";
const std::string kLfNote = "note lf";
const std::string kCrWaits = "CR waits";

const GatherCase kCases[] = {
    // Split between reads, CR and LF apart included: gathered and taken as today.
    {"split_between_reads", kMinute, {{"RT", 0}, {"V1", 1}, {"\r", 2}, {"\n", 3}}, {kCrWaits, "frame RTV1\\r\\n"}},
    {"cr_lf_in_one_read_after_the_keyword", kMinute, {{"RTV1", 0}, {"\r\n", 1}}, {"frame RTV1\\r\\n"}},
    // Typed a byte at a time, half a second apart: the quiet after the CR says the
    // note, the CR stays, and the LF ends the frame.
    {"typed_a_byte_at_a_time", kMinute,
     {{"R", 0}, {"T", 500}, {"V", 1000}, {"1", 1500}, {"\r", 2000}, quietAt(2300), {"\n", 2500}},
     {kCrWaits, kNote, "frame RTV1\\r\\n"}},
    // A terminal's Enter: the note after the quiet; the next byte drops the bytes up to
    // the CR and the request after it is answered.
    {"lone_cr_then_quiet_then_a_request", kMinute,
     {{"RTV1\r", 0}, quietAt(300), {"RTV1\r\n", 2000}},
     {kCrWaits, kNote, "dropped LoneCr RTV1\\r", "frame RTV1\\r\\n"}},
    {"lone_cr_and_a_request_in_one_read", kMinute, {{"RTV1\rRTV1\r\n", 0}},
     {kNote, "dropped LoneCr RTV1\\r", "frame RTV1\\r\\n"}},
    {"up_to_the_last_lone_cr", kMinute, {{"A\rB\rRTV1\r\n", 0}}, {kNote, "dropped LoneCr A\\rB\\r", "frame RTV1\\r\\n"}},
    {"cr_then_cr_lf", kMinute, {{"RTV1\r", 0}, {"\r\n", 10}},
     {kCrWaits, kNote, "dropped LoneCr RTV1\\r", "dropped NoFrame \\r\\n"}},
    // CR LF alone (an empty Enter in miniterm), a tail left by a stall: no frame, and no
    // later byte could make them one.
    {"cr_lf_alone", kMinute, {{"\r\n", 0}, {"RTV1\r\n", 10}}, {"dropped NoFrame \\r\\n", "frame RTV1\\r\\n"}},
    {"a_tail_of_four", kMinute, {{"I1\r\n", 0}, {"RTI1\r\n", 10}}, {"dropped NoFrame I1\\r\\n", "frame RTI1\\r\\n"}},
    {"a_tail_split_from_its_lf", kMinute, {{"I1\r", 0}, {"\n", 10}, {"RTI1\r\n", 20}},
     {kCrWaits, "dropped NoFrame I1\\r\\n", "frame RTI1\\r\\n"}},
    // The driver judges each run whole: a CR LF inside a run that ends without one waits
    // with it, and the driver takes the whole as one frame.
    {"cr_lf_inside_a_run", kMinute, {{"I1\r\nRT", 0}, {"V1\r\n", 10}}, {"frame I1\\r\\nRTV1\\r\\n"}},
    // Bytes without a frame end: kept up to 64, dropped past it; a CR last when dropped
    // says the note.
    {"sixty_four_kept", kMinute, {{std::string(64, 'x'), 0}, {"\r\n", 10}},
     {"frame " + std::string(64, 'x') + "\\r\\n"}},
    {"past_sixty_four", kMinute, {{std::string(65, 'x'), 0}}, {"dropped TooLong " + std::string(65, 'x')}},
    {"past_sixty_four_with_a_cr_last", kMinute, {{std::string(64, 'x') + "\r", 0}},
     {kNote, "dropped TooLong " + std::string(64, 'x') + "\\r"}},
    // The note again for a later offender, at most once a minute; the quiet's note
    // counts too, and a quiet with the note not due says nothing.
    {"note_at_most_once_a_minute", kMinute,
     {{"A\rB", 0}, {"\rC", kMinute - 1}, {"\rD", kMinute}, {"\rE", 2 * kMinute - 1}, {"\rF", 2 * kMinute}},
     {kNote, "dropped LoneCr A\\r", "dropped LoneCr B\\r", kNote, "dropped LoneCr C\\r", "dropped LoneCr D\\r", kNote,
      "dropped LoneCr E\\r"}},
    // With the note not due, the quiet after a CR still says the short line, once for
    // that CR.
    {"quiet_note_counts", kMinute,
     {{"RTV1\r", 0}, quietAt(300), {"X\r", 1000}, quietAt(1300), {"\n", 90000}, {"Y\r", 100000}, quietAt(100300)},
     {kCrWaits, kNote, "dropped LoneCr RTV1\\r", kCrWaits, kNoteAgain, "dropped NoFrame X\\r\\n", kCrWaits, kNote}},
    {"short_line_for_every_cr_the_quiet_finds", kMinute,
     {{"RTV1\r", 0}, quietAt(300), {"\n", 400}, {"RTV1\r", 1000}, quietAt(1300), quietAt(1600), {"\n", 1700},
      {"RTV1\r", 2000}, quietAt(2300), {"\n", 2400}},
     {kCrWaits, kNote, "frame RTV1\\r\\n", kCrWaits, kNoteAgain, "frame RTV1\\r\\n", kCrWaits, kNoteAgain,
      "frame RTV1\\r\\n"}},
    // An LF without its CR (a terminal set to send LF, echo): the bytes up to it go at
    // once, with the note on LF; the request after it is answered.
    {"lf_alone_after_a_request", kMinute, {{"RTV1\n", 0}, {"RTV1\r\n", 10}},
     {kLfNote, "dropped LoneLf RTV1\\n", "frame RTV1\\r\\n"}},
    {"lf_only_requests_then_a_proper_one", kMinute, {{"RTV1\nRTV1\nRTV1\r\n", 0}},
     {kLfNote, "dropped LoneLf RTV1\\nRTV1\\n", "frame RTV1\\r\\n"}},
    {"stray_lf_before_a_request", kMinute, {{"\nRTV1\r\n", 0}}, {kLfNote, "dropped LoneLf \\n", "frame RTV1\\r\\n"}},
    {"lf_typed_a_byte_at_a_time", kMinute, {{"R", 0}, {"T", 100}, {"V", 200}, {"1", 300}, {"\n", 400}, {"E", 500}},
     {kLfNote, "dropped LoneLf RTV1\\n"}},
    // The LF that ends a CR LF split between reads is no LF alone.
    {"lf_of_a_split_cr_lf", kMinute, {{"RTV1\r", 0}, {"\n", 5}, {"RTV1\r", 10}, {"\n", 15}},
     {kCrWaits, "frame RTV1\\r\\n", kCrWaits, "frame RTV1\\r\\n"}},
    // A CR LF dropped at 64 bytes leaves no LF alone behind; a CR dropped there does.
    {"lf_after_a_cr_dropped_too_long", kMinute, {{std::string(64, 'x') + "\r", 0}, {"\nRTV1\r\n", 10}},
     {kNote, "dropped TooLong " + std::string(64, 'x') + "\\r", kLfNote, "dropped LoneLf \\n", "frame RTV1\\r\\n"}},
    {"lf_note_at_most_once_a_minute", kMinute, {{"A\n", 0}, {"B\n", 1000}, {"C\n", kMinute}},
     {kLfNote, "dropped LoneLf A\\n", "dropped LoneLf B\\n", kLfNote, "dropped LoneLf C\\n"}},
    // The two notes keep their own minute: a CR note said does not hold back the LF's.
    {"cr_and_lf_in_one_read", kMinute, {{"A\rB\nRTV1\r\n", 0}},
     {kNote, kLfNote, "dropped LoneCr A\\r", "dropped LoneLf B\\n", "frame RTV1\\r\\n"}},
    {"lf_note_after_a_cr_note", kMinute, {{"A\rB", 0}, {"\n", 1000}},
     {kNote, "dropped LoneCr A\\r", kLfNote, "dropped LoneLf B\\n"}},
    // Backspace and DEL as bytes (the screen looks edited, the line is not): the bytes
    // up to the key go at once, so that no edited request reaches the driver.
    {"del_in_a_request", kMinute, {{"RTX\x7f" "V1\r\n", 0}}, {"dropped Erase RTX\\x7f", "dropped NoFrame V1\\r\\n"}},
    {"backspace_typed_a_byte_at_a_time", kMinute,
     {{"R", 0}, {"T", 100}, {"X", 200}, {"\b", 300}, {"V", 400}, {"1", 500}, {"\r\n", 600}},
     {"dropped Erase RTX\\x8", "dropped NoFrame V1\\r\\n"}},
    // "SET1 55.05" with its last digit erased: the 12 bytes with the DEL taken out would
    // be a frame of the driver's; none reaches it.
    {"edited_set_value_never_taken", kMinute, {{"SET1 55.05\x7f", 0}, {"\r\n", 10}},
     {"dropped Erase SET1 55.05\\x7f", "dropped NoFrame \\r\\n"}},
    {"del_alone_then_a_request", kMinute, {{"\x7f", 0}, {"RTV1\r\n", 10}}, {"dropped Erase \\x7f", "frame RTV1\\r\\n"}},
    {"note_every_time", 0, {{"A\rB\r", 0}, quietAt(0), {"C\r", 0}, quietAt(0)},
     {kNote, "dropped LoneCr A\\r", kCrWaits, kNote, "dropped LoneCr B\\r", kCrWaits, kNote}},
    // A CR the quiet has noted gets no second note when the byte after it comes, even
    // with the note due again; a new lone CR in the same read still gets one.
    {"quiet_noted_cr_not_noted_again", 0, {{"A\r", 0}, quietAt(300), {"B", 400}, {"\rC", 500}},
     {kCrWaits, kNote, "dropped LoneCr A\\r", kNote, "dropped LoneCr B\\r"}},
    // A quiet with no CR last (the host starts no timer then) says nothing.
    {"quiet_without_a_cr_last", 0, {{"RTV1", 0}, quietAt(300), {"\r\n", 400}}, {"frame RTV1\\r\\n"}},
};

const char *reasonName(DropReason why)
{
    switch (why) {
    case DropReason::LoneCr:
        return "LoneCr";
    case DropReason::LoneLf:
        return "LoneLf";
    case DropReason::Erase:
        return "Erase";
    case DropReason::NoFrame:
        return "NoFrame";
    case DropReason::TooLong:
        return "TooLong";
    case DropReason::None:
        break;
    }
    return "None";
}

class GathererTest : public harness::DriverTest, public ::testing::WithParamInterface<GatherCase> {
protected:
    void say(const GatherStep &step)
    {
        for (EndingNote note : step.notes)
            said.push_back(note == EndingNote::LoneCr ? kNote : note == EndingNote::LoneLf ? kLfNote : kNoteAgain);
        for (const host::Drop &drop : step.drops) {
            EXPECT_FALSE(drop.bytes.isEmpty());
            said.push_back("dropped "s + reasonName(drop.why) + " " + harness::printable(drop.bytes));
        }
    }

    // The host's loop on one read: add, ask the driver, take the frame or judge the rest.
    void read(Gatherer &g, const Event &e)
    {
        say(g.add(QByteArray(e.bytes.data(), int(e.bytes.size())), e.atMs));
        if (g.bytes().isEmpty())
            return;  // all given up: nothing for the driver
        const harness::Exchange ex = send(g.bytes());
        if (ex.frameDone == 1) {
            said.push_back("frame " + harness::printable(g.bytes()));
            g.clear();
        } else {
            say(g.unframed(e.atMs));
        }
        if (g.endsInCr())
            said.push_back(kCrWaits);
    }

    std::vector<std::string> said;
};

TEST_P(GathererTest, SaysAndHandsOn)
{
    Gatherer g(GetParam().noteEveryMs);
    for (const Event &e : GetParam().events) {
        if (e.quiet)
            say(g.quiet(e.atMs));
        else
            read(g, e);
    }
    EXPECT_EQ(said, GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(Table, GathererTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
