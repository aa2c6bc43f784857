// quorvane_per_call: what one call into the loaded library costs, timed by the program
// itself, so that the same source runs where Google Benchmark does not: the i386 Qt 4
// build on Linux and the Windows DLL under Wine. The library is loaded by file name and
// driven with the host's own byte arrays and register areas (tests/support/host_library.h).
// Each path is checked once before timing and once after; a wrong answer ends the
// program with exit status 1 and no table.
//
//   quorvane_per_call [--repetitions R] [--batch-ms MS] [--path KEY]
//
// Every repetition times one batch of N calls of each path in turn (the first path
// moving on by one each repetition); N is chosen per path so that a batch lasts about
// MS milliseconds. The table gives the median and the smallest batch's time per call.
// --path times one path only (every path is still checked), for a profiler's run.
// Exit status: 0 timed, 1 the library did not load or answered wrongly, 2 bad arguments.

#include "interface/host_records.h"
#include "interface/register_map.h"
#include "support/host_library.h"
#include "reading_registers.h"

#include <QByteArray>
#include <QtCore/QtGlobal>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The compiler must take the value as used, so that the calls producing it stay in
// the loop; the same trick Google Benchmark's DoNotOptimize plays, on either compiler.
template <typename T>
inline void keep(const T &value)
{
    asm volatile("" : : "r,m"(value) : "memory");
}

harness::Library *library;
harness::Registers *registers;

const ResultRecord *dataCom(const QByteArray &bytes, int count)
{
    return static_cast<const ResultRecord *>(library->api.DataCom(&bytes, count));
}

const FrameRecord *comCommunication()
{
    return static_cast<const FrameRecord *>(library->api.ComCommunication());
}

// What a host does with the record it is handed: the bytes and their count in place,
// read up to the last one.
inline void takeReply(const FrameRecord *frame)
{
    const int length = frame->length;
    keep(frame->data.constData()[length - 1]);
}

// Register values the reading commands report; the replies below follow from them.
void presetRegisters()
{
    registers->bits()[quorvane::kGateBit] = 1;
    presetReadingRegisters(*registers);
}

bool sameBytes(const QByteArray &bytes, const QByteArray &expected)
{
    return bytes.size() == expected.size()
        && std::memcmp(bytes.constData(), expected.constData(), std::size_t(expected.size())) == 0;
}

std::string quoted(const QByteArray &bytes)
{
    return "\"" + harness::printable(bytes) + "\"";
}

struct Answered {
    const char *key;
    QByteArray request;
    QByteArray reply;
    int markBit;
    std::optional<int> setValue;  // word 20 afterwards, for "SET1"
};

const Answered kRtv1{"RTV1", "RTV1\r\n", "+25.3 C$\r\n", quorvane::kRtv1MarkBit, {}};  // word 2 = 253
const Answered kStr1{"STR1", "STR1\r\n", "$\r\n", quorvane::kStr1MarkBit, {}};
const Answered kSet1{"SET1", "SET1 25.0\r\n", "$\r\n", quorvane::kSet1MarkBit, 250};
const Answered kRam1{"RAM1", "RAM1\r\n", "AM3808$\r\n", quorvane::kRam1MarkBit, {}};   // alarms 1, 6, 7, 8

// One exchange as the host sees it; empty when the library answered as the protocol says.
std::string answerFault(const Answered &row)
{
    registers->bits()[row.markBit] = 0;
    registers->setWord(quorvane::kSetValueWord, 0);
    const ResultRecord *result = dataCom(row.request, row.request.size());
    const FrameRecord *frame = comCommunication();
    std::string fault;
    if (result->frameDone != 1)
        fault = "frameDone is " + std::to_string(result->frameDone) + ", not 1";
    else if (!frame)
        fault = "no reply queued";
    else if (frame->length != row.reply.size() || !sameBytes(frame->data, row.reply))
        fault = "replied " + quoted(frame->data) + " (length " + std::to_string(frame->length) + "), not "
            + quoted(row.reply);
    else if (registers->bits()[row.markBit] != 1)
        fault = "bit " + std::to_string(row.markBit) + " not set";
    else if (row.setValue && registers->word(quorvane::kSetValueWord) != *row.setValue)
        fault = "word 20 is " + std::to_string(registers->word(quorvane::kSetValueWord)) + ", not "
            + std::to_string(*row.setValue);
    return fault.empty() ? fault : quoted(row.request) + ": " + fault;
}

std::string silenceFault(const QByteArray &bytes, int count, int expectedDone)
{
    const ResultRecord *result = dataCom(bytes, count);
    std::string fault;
    if (result->frameDone != expectedDone)
        fault = "frameDone is " + std::to_string(result->frameDone) + ", not " + std::to_string(expectedDone);
    else if (comCommunication())
        fault = "a reply was queued";
    return fault.empty() ? fault : quoted(bytes) + " count " + std::to_string(count) + ": " + fault;
}

struct Path {
    Path(std::string key_, std::string meaning_, std::function<std::string()> check_,
         std::function<void(std::int64_t)> batch_)
        : key(std::move(key_)), meaning(std::move(meaning_)), check(std::move(check_)), batch(std::move(batch_))
    {
    }

    std::string key;
    std::string meaning;
    std::function<std::string()> check;  // empty when the path answers as it should
    std::function<void(std::int64_t)> batch;
    std::int64_t calls = 0;
    std::vector<double> nsPerCall;
};

const QByteArray kIncomplete("RTV1\r");
const QByteArray kUnknown("XYZ1\r\n");

// The array the host hands GetRegisterData, and the copy of every reply a host keeps.
QByteArray registerData("previous contents");
QByteArray kept;

Path answeredPath(const Answered &row)
{
    return Path(row.key, "DataCom + ComCommunication, " + std::string(row.key) + " answered, last reply byte read",
            [&row] { return answerFault(row); },
            [&row](std::int64_t n) {
                for (std::int64_t i = 0; i < n; ++i) {
                    keep(dataCom(row.request, row.request.size())->frameDone);
                    takeReply(comCommunication());
                }
            });
}

std::vector<Path> paths()
{
    std::vector<Path> all;
    all.emplace_back("incomplete", "DataCom, \"RTV1\" CR with count 5",
                   [] { return silenceFault(kIncomplete, 5, 0); },
                   [](std::int64_t n) {
                       for (std::int64_t i = 0; i < n; ++i)
                           keep(dataCom(kIncomplete, 5)->frameDone);
                   });
    all.emplace_back("unknown", "DataCom + ComCommunication, \"XYZ1\" CR LF: no reply",
                   [] { return silenceFault(kUnknown, kUnknown.size(), 1); },
                   [](std::int64_t n) {
                       for (std::int64_t i = 0; i < n; ++i) {
                           keep(dataCom(kUnknown, kUnknown.size())->frameDone);
                           keep(comCommunication());
                       }
                   });
    for (const Answered *row : {&kRtv1, &kStr1, &kSet1, &kRam1})
        all.push_back(answeredPath(*row));
    all.emplace_back("RTV1-copy", "RTV1 answered, the host keeps a copy of every reply (allocates)",
                   [] {
                       std::string fault = answerFault(kRtv1);
                       if (!fault.empty())
                           return fault;
                       kept = comCommunication()->data;
                       const ResultRecord *result = dataCom(kRtv1.request, kRtv1.request.size());
                       const FrameRecord *frame = comCommunication();
                       if (result->frameDone != 1 || !frame || !sameBytes(frame->data, kRtv1.reply))
                           return std::string("RTV1 with a copy kept: no reply or a wrong one");
                       if (!sameBytes(kept, kRtv1.reply))
                           return "RTV1 with a copy kept: the copy changed to " + quoted(kept);
                       // The reply cannot reuse bytes the host still shares: this path allocates.
                       if (frame->data.constData() == kept.constData())
                           return std::string("RTV1 with a copy kept: the reply reused the kept bytes");
                       kept = frame->data;
                       return std::string();
                   },
                   [](std::int64_t n) {
                       for (std::int64_t i = 0; i < n; ++i) {
                           keep(dataCom(kRtv1.request, kRtv1.request.size())->frameDone);
                           kept = comCommunication()->data;
                           keep(kept.constData());
                       }
                   });
    all.emplace_back("GetRegisterData", "GetRegisterData with n = 8: 16 zero bytes left in the array",
                   [] {
                       registerData = QByteArray("previous contents");
                       const std::int32_t result = library->api.GetRegisterData(0, 0, 0, 0, &registerData, 8);
                       if (result != 0)
                           return "GetRegisterData returned " + std::to_string(result) + ", not 0";
                       if (!sameBytes(registerData, QByteArray(16, '\0')))
                           return "GetRegisterData left " + quoted(registerData) + ", not 16 zero bytes";
                       return std::string();
                   },
                   [](std::int64_t n) {
                       for (std::int64_t i = 0; i < n; ++i)
                           keep(library->api.GetRegisterData(0, 0, 0, 0, &registerData, 8));
                   });
    return all;
}

double batchNs(Path &path, std::int64_t calls)
{
    const Clock::time_point start = Clock::now();
    path.batch(calls);
    const Clock::time_point end = Clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count();
}

// Calls per batch for a batch of about `targetNs`.
std::int64_t calibrate(Path &path, double targetNs)
{
    const std::int64_t kMost = std::int64_t(1) << 32;
    std::int64_t calls = 64;
    path.batch(calls);  // the first calls: caches, lazy binding
    for (;;) {
        double ns = batchNs(path, calls);
        if (ns >= targetNs / 4 || calls >= kMost) {
            // Scaled from the fastest of three, so that a batch the machine slowed
            // does not shorten every later one.
            for (int i = 0; i < 2; ++i)
                ns = std::min(ns, batchNs(path, calls));
            return std::clamp(std::int64_t(double(calls) * targetNs / std::max(ns, 1.0)), std::int64_t(1), kMost);
        }
        calls *= ns < targetNs / 256 ? 16 : 2;
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The smallest difference between two successive readings of steady_clock that
// differ, in nanoseconds: its resolution or the cost of reading it, whichever is more.
double clockStep()
{
    double smallest = 1e9;
    for (int i = 0; i < 1000; ++i) {
        const Clock::time_point a = Clock::now();
        Clock::time_point b;
        do
            b = Clock::now();
        while (b == a);
        smallest = std::min(smallest, std::chrono::duration<double, std::nano>(b - a).count());
    }
    return smallest;
}

std::string platform()
{
    std::ostringstream out;
#if defined(_WIN32)
    out << "32-bit Windows, MinGW-w64 g++ " << __VERSION__;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    using WineVersionFn = const char *(*)();
    using WineHostFn = void (*)(const char **, const char **);
    auto wineVersion = ntdll ? reinterpret_cast<WineVersionFn>(
                                   reinterpret_cast<void *>(GetProcAddress(ntdll, "wine_get_version")))
                             : nullptr;
    auto wineHost = ntdll ? reinterpret_cast<WineHostFn>(
                                reinterpret_cast<void *>(GetProcAddress(ntdll, "wine_get_host_version")))
                          : nullptr;
    if (wineVersion) {
        out << ", under Wine " << wineVersion();
        if (wineHost) {
            const char *system = nullptr, *release = nullptr;
            wineHost(&system, &release);
            out << " on " << (system ? system : "?") << ' ' << (release ? release : "?");
        }
    } else {
        out << ", on Windows (not Wine)";
    }
#else
    out << (sizeof(void *) == 4 ? "i386" : "64-bit") << " Linux, g++ " << __VERSION__;
    utsname name{};
    if (uname(&name) == 0)
        out << ", kernel " << name.release << ' ' << name.machine;
#endif
    return out.str();
}

std::string number(double ns)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(ns < 100 ? 2 : 1) << ns;
    return out.str();
}

int usage(const char *message)
{
    std::cerr << "quorvane_per_call: " << message << "\n"
              << "usage: quorvane_per_call [--repetitions R (1 to 1000, default 20)]"
                 " [--batch-ms MS (1 to 1000, default 20)] [--path KEY (one path only)]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int repetitions = 20;
    int batchMs = 20;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--path" && i + 1 < argc) {
            only = argv[++i];
            continue;
        }
        int *target = arg == "--repetitions" ? &repetitions : arg == "--batch-ms" ? &batchMs : nullptr;
        if (arg == "--help" || arg == "-h") {
            usage("the per-call cost of the loaded library's paths");
            return 0;
        }
        if (!target)
            return usage(("unknown argument " + arg).c_str());
        if (i + 1 == argc)
            return usage((arg + " needs a value").c_str());
        char *end = nullptr;
        const long value = std::strtol(argv[++i], &end, 10);
        if (*end || value < 1 || value > 1000)
            return usage((arg + " takes a number from 1 to 1000").c_str());
        *target = int(value);
    }

    static harness::Library lib;
    if (!lib.loaded()) {
        std::cerr << "quorvane_per_call: cannot load " << harness::libraryPath() << ": " << lib.error() << '\n';
        return 1;
    }
    if (!lib.missing().empty()) {
        std::cerr << "quorvane_per_call: " << harness::libraryPath() << " lacks " << lib.missing().front() << '\n';
        return 1;
    }
    static harness::Registers regs;
    library = &lib;
    registers = &regs;

    // As the host sets the driver up: its port record, then its register areas.
    static ComInfo info{};
    library->api.SetComInfo(&info);
    library->api.FlashLocalRegister(registers->bits(), registers->words(), harness::Registers::kWordCount);
    presetRegisters();

    std::vector<Path> all = paths();
    auto checkAll = [&](const char *when) {
        bool sound = true;
        for (Path &path : all) {
            const std::string fault = path.check();
            if (!fault.empty()) {
                std::cerr << "quorvane_per_call: " << path.key << ", " << when << ": " << fault << '\n';
                sound = false;
            }
        }
        if (!registers->guardsIntact()) {
            std::cerr << "quorvane_per_call: " << when << ": a guard byte around the register areas changed\n";
            sound = false;
        }
        return sound;
    };
    if (!checkAll("before timing"))
        return 1;
    if (!only.empty()) {
        std::string keys;
        for (const Path &path : all)
            keys += " " + path.key;
        all.erase(std::remove_if(all.begin(), all.end(), [&](const Path &path) { return path.key != only; }),
                  all.end());
        if (all.empty())
            return usage(("no path " + only + "; the paths are" + keys).c_str());
    }

    const double targetNs = batchMs * 1e6;
    for (Path &path : all)
        path.calls = calibrate(path, targetNs);
    const Clock::time_point start = Clock::now();
    for (int r = 0; r < repetitions; ++r) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            Path &path = all[(std::size_t(r) + i) % all.size()];
            path.nsPerCall.push_back(batchNs(path, path.calls) / double(path.calls));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // The figures stand only for a library that still answers as it did.
    if (!checkAll("after timing"))
        return 1;

    std::cout << "Quorvane per-call cost, self-timed\n"
              << "  build     " << platform() << '\n'
              << "  Qt        " << qVersion() << " (qVersion(); built against " << QT_VERSION_STR << ")\n"
              << "  library   " << harness::libraryPath() << '\n'
              << "  timing    steady_clock (readings " << number(clockStep()) << " ns apart at least) over batches"
              << " of N calls of about " << batchMs << " ms; " << repetitions << " repetitions, every path in turn; "
              << std::fixed << std::setprecision(1) << seconds << " s\n"
              << "  checked   every path's reply bytes and registers, before and after timing\n\n";

    const int keyWidth = 16, meaningWidth = 66;
    std::cout << std::left << std::setw(keyWidth) << "path" << "  " << std::setw(meaningWidth) << "what one call is"
              << std::right << "  " << std::setw(11) << "N/batch" << "  " << std::setw(14) << "median ns/call"
              << "  " << std::setw(11) << "min ns/call" << '\n'
              << std::string(keyWidth, '-') << "  " << std::string(meaningWidth, '-') << "  " << std::string(11, '-')
              << "  " << std::string(14, '-') << "  " << std::string(11, '-') << '\n';
    for (const Path &path : all) {
        std::cout << std::left << std::setw(keyWidth) << path.key << "  " << std::setw(meaningWidth) << path.meaning
                  << std::right << "  " << std::setw(11) << path.calls << "  " << std::setw(14)
                  << number(median(path.nsPerCall)) << "  " << std::setw(11)
                  << number(*std::min_element(path.nsPerCall.begin(), path.nsPerCall.end())) << '\n';
    }
    std::cout << std::endl;
    return 0;
}
