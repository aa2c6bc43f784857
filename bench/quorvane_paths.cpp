// Quorvane.so driven as the host drives it: loaded by file name, entry points
// resolved by name, the host's own byte arrays and register areas.

#include "bench.h"
#include "free_write.h"

#include "interface/host_records.h"
#include "interface/register_map.h"
#include "support/host_library.h"
#include "reading_registers.h"

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace bench {

namespace {

harness::Library *library;
harness::Registers *registers;
int devNull = -1;

void *dataCom(const QByteArray &received, int count)
{
    return library->api.DataCom(&received, count);
}

int frameDone(void *result)
{
    return static_cast<const ResultRecord *>(result)->frameDone;
}

FrameRecord *comCommunication()
{
    return static_cast<FrameRecord *>(library->api.ComCommunication());
}

void setGate(int value)
{
    registers->bits()[quorvane::kGateBit] = static_cast<std::uint8_t>(value);
}

// What a host does with the record it is handed: take the bytes and their count
// for its port, in place.
inline void takeReply(const FrameRecord *frame)
{
    const char *bytes = frame->data.constData();
    const int length = frame->length;
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(bytes[length - 1]);
}

// Register values the reading commands report; the replies below follow from them.
void presetRegisters()
{
    presetReadingRegisters(*registers);
}

struct Answered {
    const char *name;
    QByteArray request;
    QByteArray reply;
    std::optional<int> setValue;  // word 20 afterwards, for "SET1"
};

const std::vector<Answered> &answered()
{
    static const std::vector<Answered> rows = {
        {"STR1", "STR1\r\n", "$\r\n", {}},
        {"STP1", "STP1\r\n", "$\r\n", {}},
        {"SET1_positive", "SET1+25.0\r\n", "$\r\n", 250},   // hundreds at 5, tens at 6, units at 8
        {"SET1_negative", "SET1 -25.0\r\n", "$\r\n", -250}, // hundreds at 6, tens at 7, units at 9
        {"RTV1", "RTV1\r\n", "+25.3 C$\r\n", {}},          // word 2 = 253
        {"RTI1", "RTI1\r\n", "-00.5 C$\r\n", {}},          // word 0 = -5
        {"RTS1", "RTS1\r\n", "+23.4 C$\r\n", {}},          // word 21 = 1234, thousands dropped
        {"RFV1", "RFV1\r\n", "00.5 L/min$\r\n", {}},       // word 6 = 5
        {"RPV1", "RPV1\r\n", "2.3 Bar$\r\n", {}},          // word 4 = 123, hundreds dropped
        {"RAM1", "RAM1\r\n", "AM3808$\r\n", {}},           // alarm bytes 1, 6, 7, 8 set
        {"ERR1", "ERR1\r\n", "!\r\n", {}},                 // an alarm byte is set
    };
    return rows;
}

// One exchange before timing: it must answer as the protocol says, or the figures
// would time something else. It also brings the reply slot to its steady state.
// Empty when it did.
std::string replyFault(const Answered &row)
{
    setGate(1);
    void *result = dataCom(row.request, row.request.size());
    const FrameRecord *frame = comCommunication();
    std::string fault;
    if (frameDone(result) != 1)
        fault = "frameDone is not 1";
    else if (!frame)
        fault = "no reply queued";
    else if (frame->data != row.reply || frame->length != row.reply.size())
        fault = "reply \"" + harness::printable(frame->data) + "\" differs";
    else if (row.setValue && registers->word(quorvane::kSetValueWord) != *row.setValue)
        fault = "set value " + std::to_string(registers->word(quorvane::kSetValueWord)) + " differs";
    return fault.empty() ? fault : std::string(row.name) + ": " + fault;
}

bool answersAsExpected(benchmark::State &state, const Answered &row)
{
    const std::string fault = replyFault(row);
    if (!fault.empty())
        state.SkipWithError(fault.c_str());
    return fault.empty();
}

std::string silenceFault(const QByteArray &bytes, int count, int expectedDone)
{
    void *result = dataCom(bytes, count);
    std::string fault;
    if (frameDone(result) != expectedDone)
        fault = "frameDone is not " + std::to_string(expectedDone);
    else if (comCommunication())
        fault = "a reply was queued";
    return fault.empty() ? fault : "\"" + harness::printable(bytes) + "\": " + fault;
}

bool staysSilent(benchmark::State &state, const QByteArray &bytes, int count, int expectedDone)
{
    const std::string fault = silenceFault(bytes, count, expectedDone);
    if (!fault.empty())
        state.SkipWithError(fault.c_str());
    return fault.empty();
}

struct IncompleteRow {
    const char *name;
    const char *meaning;
    QByteArray bytes;
    int count;
};

const std::vector<IncompleteRow> &incompleteRows()
{
    static const std::vector<IncompleteRow> rows = {
        {"count_5", "DataCom, incomplete: \"RTV1\" CR, count 5", "RTV1\r", 5},
        {"7_of_11_bytes", "DataCom, incomplete: 7 bytes of a SET1 frame", "SET1+25", 7},
    };
    return rows;
}

struct SilentRow {
    const char *name;
    const char *meaning;
    QByteArray bytes;
    int gate;
};

const std::vector<SilentRow> &silentRows()
{
    static const std::vector<SilentRow> rows = {
        {"unmatched_frame", "DataCom + ComCommunication, \"XYZ1\" CR LF: no command", "XYZ1\r\n", 1},
        {"gate_closed", "DataCom + ComCommunication, \"RTV1\" CR LF, gate 0", "RTV1\r\n", 0},
    };
    return rows;
}

void addIncomplete()
{
    for (const IncompleteRow &row : incompleteRows()) {
        add(std::string("quorvane/incomplete/") + row.name, row.meaning, Path::Incomplete,
            [&row](benchmark::State &state) {
                setGate(1);
                if (!staysSilent(state, row.bytes, row.count, 0))
                    return;
                measure(state, [&] { benchmark::DoNotOptimize(frameDone(dataCom(row.bytes, row.count))); });
            });
    }
}

void addSilent()
{
    for (const SilentRow &row : silentRows()) {
        add(std::string("quorvane/") + row.name, row.meaning, Path::Silent, [&row](benchmark::State &state) {
            setGate(row.gate);
            const bool silent = staysSilent(state, row.bytes, row.bytes.size(), 1);
            if (silent) {
                measure(state, [&] {
                    benchmark::DoNotOptimize(frameDone(dataCom(row.bytes, row.bytes.size())));
                    benchmark::DoNotOptimize(comCommunication());
                });
            }
            setGate(1);
        });
    }
}

// "RTV1 answered", "SET1 answered (value <= 0)": the command, and for "SET1" which
// side of zero its value lands on.
std::string answeredName(const Answered &row)
{
    return harness::printable(row.request.left(4)) + " answered"
        + (row.setValue ? (*row.setValue < 0 ? " (value <= 0)" : " (value >= 0)") : "");
}

void addReplies()
{
    for (const Answered &row : answered()) {
        add(std::string("quorvane/reply/") + row.name, "DataCom + ComCommunication, " + answeredName(row),
            Path::Reply, [&row](benchmark::State &state) {
                if (!answersAsExpected(state, row))
                    return;
                measure(state, [&] {
                    benchmark::DoNotOptimize(frameDone(dataCom(row.request, row.request.size())));
                    takeReply(comCommunication());
                });
            });
    }
}

// A master polling every command in turn: replies of 3 to 13 bytes share one slot.
void addInTurn()
{
    add("quorvane/reply/all_in_turn", "DataCom + ComCommunication, the 11 requests in turn",
        Path::Reply, [](benchmark::State &state) {
            const std::vector<Answered> &rows = answered();
            for (const Answered &row : rows) {
                if (!answersAsExpected(state, row))
                    return;
            }
            std::size_t next = 0;
            measure(state, [&] {
                const Answered &row = rows[next];
                next = next + 1 == rows.size() ? 0 : next + 1;
                benchmark::DoNotOptimize(frameDone(dataCom(row.request, row.request.size())));
                takeReply(comCommunication());
            });
        });
}

// The request the libmodbus comparison answers: one value read from one register.
const Answered &rtv1()
{
    static const Answered &row = *std::find_if(answered().begin(), answered().end(),
                                               [](const Answered &a) { return a.request == "RTV1\r\n"; });
    return row;
}

// An answered request as the host's port layer sends it: the reply's bytes and count
// taken in place and handed to write() on `fd`.
inline bool answerAndWrite(const QByteArray &request, int fd)
{
    benchmark::DoNotOptimize(frameDone(dataCom(request, request.size())));
    const FrameRecord *frame = comCommunication();
    return frame && ::write(fd, frame->data.constData(), std::size_t(frame->length)) == frame->length;
}

// "RTV1" answered and its reply written to /dev/null.
bool replyWithWrite()
{
    return answerAndWrite(rtv1().request, devNull);
}

void addWithWrite()
{
    add("quorvane/reply+write/RTV1", "DataCom + ComCommunication + write(2) to /dev/null, RTV1",
        Path::ReplyWithWrite, [](benchmark::State &state) {
            if (!answersAsExpected(state, rtv1()))
                return;
            long shortWrites = 0;
            measure(state, [&] {
                if (!replyWithWrite())
                    ++shortWrites;
            });
            if (shortWrites)
                state.SkipWithError("write to /dev/null fell short");
        });
    // The part of both sides' figures that is the system's, not the library's.
    add("system/write/10_bytes", "write(2) of 10 bytes to /dev/null alone", Path::WriteAlone,
        [](benchmark::State &state) {
            const QByteArray &bytes = rtv1().reply;
            long shortWrites = 0;
            measure(state, [&] {
                if (::write(devNull, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
                    ++shortWrites;
            });
            if (shortWrites)
                state.SkipWithError("write to /dev/null fell short");
        });
}

// Checks that the counter sees the loaded library's allocations: while the host
// holds a copy of the previous reply's bytes, the next reply cannot reuse them.
void addCopyingHost()
{
    add("check/host_keeps_copy/RTV1", "host keeps a copy of every reply (must allocate)",
        Path::CopyingHost, [](benchmark::State &state) {
            const Answered &row = rtv1();
            if (!answersAsExpected(state, row))
                return;
            QByteArray kept = comCommunication()->data;  // held from the first call on
            measure(state, [&] {
                benchmark::DoNotOptimize(frameDone(dataCom(row.request, row.request.size())));
                kept = comCommunication()->data;
                benchmark::DoNotOptimize(kept.constData());
            });
        });
}

// For scale, in the benchmark's own code: the reply queued the plain way, a fresh
// record whose bytes are placed one past the end at a time, appended to a list.
void addPlainIdiom()
{
    add("reference/plain_idiom/RTV1", "reference: fresh FrameRecord + QList append (not the library)",
        Path::PlainIdiom, [](benchmark::State &state) {
            const QByteArray &reply = rtv1().reply;
            QList<FrameRecord> queue;
            measure(state, [&] {
                queue.clear();
                FrameRecord frame = FrameRecord();
                for (int i = 0; i < reply.size(); ++i)
                    frame.data[i] = reply[i];
                frame.data.resize(reply.size());
                frame.length = reply.size();
                queue.append(frame);
                benchmark::DoNotOptimize(queue.first().data.constData());
            });
        });
}

} // namespace

void addPairedRun()
{
    add("paired/RTV1+write_vs_modbus_reply", "alternating runs: Quorvane RTV1 + write, libmodbus modbus_reply",
        Path::Paired, [](benchmark::State &state) {
            if (!answersAsExpected(state, rtv1()))
                return;
            // Long enough that reading the clock is lost in it, short enough that the
            // machine's speed does not drift within a pair of runs.
            const int kRun = 64;
            using Clock = std::chrono::steady_clock;
            Clock::duration ours{}, theirs{};
            long failures = 0;
            bool oursFirst = true;
            auto runOurs = [&] {
                const Clock::time_point start = Clock::now();
                for (int i = 0; i < kRun; ++i)
                    failures += !replyWithWrite();
                ours += Clock::now() - start;
            };
            auto runTheirs = [&] {
                const Clock::time_point start = Clock::now();
                for (int i = 0; i < kRun; ++i)
                    failures += !modbusReplyWithWrite();
                theirs += Clock::now() - start;
            };
            const std::uint64_t before = allocationCount();
            for (auto _ : state) {
                if (oursFirst) {
                    runOurs();
                    runTheirs();
                } else {
                    runTheirs();
                    runOurs();
                }
                oursFirst = !oursFirst;
            }
            const double made = double(allocationCount() - before);
            if (failures) {
                state.SkipWithError("a reply or its write failed");
                return;
            }
            const double requests = double(state.iterations()) * kRun;
            const double oursNs = std::chrono::duration<double, std::nano>(ours).count() / requests;
            const double theirsNs = std::chrono::duration<double, std::nano>(theirs).count() / requests;
            state.counters[kQuorvaneNs] = oursNs;
            state.counters[kModbusNs] = theirsNs;
            state.counters[kRatio] = oursNs / theirsNs;
            state.counters[kAllocsPerCall] = made / (2 * requests);
        });
}

std::vector<ComputePath> quorvaneComputePaths(std::string *error)
{
    const int freeFd = freeWriteDescriptor();
    if (freeFd < 0) {
        *error = "cannot open /dev/null for the free write";
        return {};
    }
    std::vector<ComputePath> paths;
    for (const IncompleteRow &row : incompleteRows()) {
        if ((*error = silenceFault(row.bytes, row.count, 0)) != "")
            return {};
        paths.push_back({std::string("incomplete/") + row.name, row.meaning, Path::Incomplete,
                         repeated([&row] { return frameDone(dataCom(row.bytes, row.count)) == 0; })});
    }
    for (const SilentRow &row : silentRows()) {
        setGate(row.gate);
        *error = silenceFault(row.bytes, row.bytes.size(), 1);
        setGate(1);
        if (!error->empty())
            return {};
        auto silent = repeated([&row] {
            return frameDone(dataCom(row.bytes, row.bytes.size())) == 1 && !comCommunication();
        });
        paths.push_back({std::string("silent/") + row.name, row.meaning, Path::Silent, [&row, silent](int n) {
                             setGate(row.gate);
                             const long failures = silent(n);
                             setGate(1);
                             return failures;
                         }});
    }
    for (const Answered &row : answered()) {
        if ((*error = replyFault(row)) != "")
            return {};
        paths.push_back({std::string("reply/") + row.name, answeredName(row) + ", reply to write()", Path::Reply,
                         repeated([&row, freeFd] { return answerAndWrite(row.request, freeFd); })});
    }
    const std::vector<Answered> &rows = answered();
    paths.push_back({"reply/all_in_turn", "the 11 requests in turn, reply to write()", Path::Reply,
                     [&rows, freeFd](int n) {
                         long failures = 0;
                         std::size_t next = 0;
                         for (int i = 0; i < n; ++i) {
                             failures += !answerAndWrite(rows[next].request, freeFd);
                             next = next + 1 == rows.size() ? 0 : next + 1;
                         }
                         return failures;
                     }});
    // The free descriptor must really take the write, or the rows would time the system.
    const std::uint64_t before = freeWrites();
    if (!answerAndWrite(rtv1().request, freeFd) || freeWrites() != before + 1) {
        *error = "the reply's write() does not reach the benchmark's own write()";
        return {};
    }
    return paths;
}

bool addQuorvanePaths(std::string *error)
{
    static harness::Library lib;
    if (!lib.loaded()) {
        *error = "cannot load " + harness::libraryPath() + ": " + lib.error();
        return false;
    }
    if (!lib.missing().empty()) {
        *error = harness::libraryPath() + " lacks the entry point " + lib.missing().front();
        return false;
    }
    devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        *error = "cannot open /dev/null";
        return false;
    }
    static harness::Registers regs;
    library = &lib;
    registers = &regs;
    library->api.FlashLocalRegister(registers->bits(), registers->words(), harness::Registers::kWordCount);
    presetRegisters();

    addIncomplete();
    addSilent();
    addReplies();
    addInTurn();
    addWithWrite();
    addCopyingHost();
    addPlainIdiom();
    return true;
}

} // namespace bench
