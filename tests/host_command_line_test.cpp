// Bad command lines: one line on stderr naming the fault, exit status 2, nothing on
// stdout (the host never announces a line it does not serve).

#include "host_support/child_process.h"
#include "support/host_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

using host::lines;
using host::Outcome;

namespace {

const std::string kHost = QUORVANE_HOST_PROGRAM;
const std::string kMaster = QUORVANE_MASTER_PROGRAM;

// Preset files that name no register, sit outside the sections, or carry bad values.
struct PresetFile {
    const char *name;
    const char *text;
};
const PresetFile kPresetFiles[] = {
    {"unknown_key.ini", "[words]\nrtv1_temperature=25.3\nrtv9_temperature=1\n"},
    {"unknown_section.ini", "[registers]\ngate=1\n"},
    {"outside.ini", "gate=1\n"},
    {"wrong_area.ini", "[bits]\nrtv1_temperature=1\n"},
    {"two_decimals.ini", "[words]\nrtv1_temperature=25.35\n"},
    {"unsigned.ini", "[words]\nrpv1_pressure=-0.1\n"},
    {"list.ini", "[words]\nrfv1_flow=1,2\n"},
};

std::string presetDir()
{
    static const std::string dir = [] {
        char name[] = "/tmp/quorvane-presets-XXXXXX";
        const std::string d = ::mkdtemp(name);
        for (const auto &f : kPresetFiles)
            std::ofstream(d + "/" + f.name) << f.text;
        return d;
    }();
    return dir;
}

struct BadLine {
    const char *name;
    bool host;  // else the master
    std::vector<std::string> args;
    std::string message;  // the whole stderr line after "quorvane-xxx: "; "*" ends a prefix
};

const BadLine kBadLines[] = {
    {"host_unknown_option", true, {"--pty", "--bogus"}, "Unknown option 'bogus'."},
    {"host_no_line", true, {}, "give either --port DEVICE or --pty"},
    {"host_two_lines", true, {"--pty", "--port", "/dev/null"}, "give either --port DEVICE or --pty"},
    {"host_stray_argument", true, {"--pty", "RTV1"}, "unexpected argument 'RTV1'"},
    {"word_index_too_large", true, {"--pty", "--word", "99999=1"}, "--word 99999=1: word index 99999 out of range 0..63"},
    {"word_index_negative", true, {"--pty", "--word", "-1=1"}, "--word -1=1: word index -1 out of range 0..63"},
    {"word_value_not_a_number", true, {"--pty", "--word", "2=abc"}, "--word 2=abc: word value 'abc' is not a whole number"},
    {"word_value_too_large", true, {"--pty", "--word", "2=65536"}, "--word 2=65536: word value 65536 out of range -32768..65535"},
    {"word_without_value", true, {"--pty", "--word", "2"}, "--word 2: word preset '2' is not N=VALUE or NAME=VALUE"},
    {"word_unknown_name", true, {"--pty", "--word", "rtv9_temperature=1"}, "--word rtv9_temperature=1: no register named 'rtv9_temperature'"},
    {"word_names_a_bit", true, {"--pty", "--word", "gate=1"}, "--word gate=1: 'gate' is a bit register, not a word"},
    {"word_two_decimals", true, {"--pty", "--word", "rtv1_temperature=25.35"},
     "--word rtv1_temperature=25.35: value '25.35' for rtv1_temperature is not a number with at most one decimal"},
    {"word_beyond_signed", true, {"--pty", "--word", "rtv1_temperature=3276.8"},
     "--word rtv1_temperature=3276.8: value 3276.8 for rtv1_temperature out of range -3276.8..3276.7"},
    {"bit_index_too_large", true, {"--pty", "--bit", "256=1"}, "--bit 256=1: bit index 256 out of range 0..255"},
    {"bit_value_too_large", true, {"--pty", "--bit", "7=256"}, "--bit 7=256: bit value 256 out of range 0..255"},
    {"bit_names_a_word", true, {"--pty", "--bit", "set_value=1"}, "--bit set_value=1: 'set_value' is a word register, not a bit"},
    {"gate_state", true, {"--pty", "--gate", "ajar"}, "--gate 'ajar': open or closed"},
    {"preset_missing", true, {"--pty", "--preset", "/nonexistent/presets.ini"}, "cannot read preset file /nonexistent/presets.ini"},
    {"preset_unknown_key", true, {"--pty", "--preset", "@unknown_key.ini"}, "@unknown_key.ini: unknown register 'rtv9_temperature' in [words]"},
    {"preset_unknown_section", true, {"--pty", "--preset", "@unknown_section.ini"}, "@unknown_section.ini: unknown section [registers]; use [bits] and [words]"},
    {"preset_outside_sections", true, {"--pty", "--preset", "@outside.ini"}, "@outside.ini: key 'gate' outside [bits] and [words]"},
    {"preset_wrong_area", true, {"--pty", "--preset", "@wrong_area.ini"}, "@wrong_area.ini: 'rtv1_temperature' is a word register, not a bit"},
    {"preset_two_decimals", true, {"--pty", "--preset", "@two_decimals.ini"},
     "@two_decimals.ini: value '25.35' for rtv1_temperature is not a number with at most one decimal"},
    {"preset_negative_unsigned", true, {"--pty", "--preset", "@unsigned.ini"},
     "@unsigned.ini: value -0.1 for rpv1_pressure out of range 0.0..6553.5"},
    {"preset_list_value", true, {"--pty", "--preset", "@list.ini"}, "@list.ini: value of 'rfv1_flow' is not a single number"},
    {"host_port_missing", true, {"--port", "/nonexistent/ttyUSB0"}, "cannot open /nonexistent/ttyUSB0: No such file or directory"},
    {"host_baud", true, {"--port", "/nonexistent/ttyUSB0", "--baud", "fast"}, "bad --baud 'fast': a positive number of bits per second"},
    {"host_parity", true, {"--port", "/nonexistent/ttyUSB0", "--parity", "yes"}, "bad --parity 'yes': none, even, odd, space or mark"},
    {"host_library_missing", true, {"--pty", "--library", "/nonexistent/Quorvane.so"}, "cannot load /nonexistent/Quorvane.so: *"},
    {"master_unknown_option", false, {"--port", "/dev/null", "--bogus", "RTV1"}, "Unknown option 'bogus'."},
    {"master_no_port", false, {"RTV1"}, "--port DEVICE is required"},
    {"master_no_command", false, {"--port", "/dev/null"}, "no command given (RTV1, RTI1, RTS1, RFV1, RPV1, RAM1, ERR1, STR1, STP1, SET1 VALUE)"},
    {"master_unknown_command", false, {"--port", "/dev/null", "RTX1"}, "unknown command 'RTX1' (send other bytes with --raw)"},
    {"master_value_for_reading", false, {"--port", "/dev/null", "RTV1", "5"}, "RTV1 takes no value"},
    {"set1_without_value", false, {"--port", "/dev/null", "SET1"}, "SET1 needs a value, e.g. SET1 -25.0"},
    {"set1_too_large", false, {"--port", "/dev/null", "SET1", "100"}, "SET1 value '100' is beyond the frame's range -99.9..99.9"},
    {"set1_too_small", false, {"--port", "/dev/null", "SET1", "-100.0"}, "SET1 value '-100.0' is beyond the frame's range -99.9..99.9"},
    {"set1_two_decimals", false, {"--port", "/dev/null", "SET1", "1.25"}, "SET1 value '1.25' has more than one decimal"},
    {"set1_not_a_number", false, {"--port", "/dev/null", "SET1", "1e1"}, "SET1 value '1e1' is not a number"},
    {"master_timeout", false, {"--port", "/dev/null", "--timeout", "0", "RTV1"}, "bad --timeout '0': a positive number of milliseconds"},
    {"master_poll_and_command", false, {"--port", "/dev/null", "--poll", "1", "RTV1"}, "--poll takes no command: it cycles through the reading commands"},
    {"master_cycles_without_poll", false, {"--port", "/dev/null", "--cycles", "2", "RTV1"}, "--cycles goes with --poll"},
    {"master_raw_escape", false, {"--port", "/dev/null", "--raw", "RTV1\\q"}, "'RTV1\\q': unknown escape \\q"},
    {"master_port_missing", false, {"--port", "/nonexistent/ttyUSB0", "RTV1"}, "cannot open /nonexistent/ttyUSB0: No such file or directory"},
};

class HostCommandLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(HostCommandLine, RefusedWithOneLine)
{
    const BadLine &c = GetParam();
    std::vector<std::string> argv = {c.host ? kHost : kMaster};
    auto resolve = [](std::string text) {
        const auto at = text.find('@');
        return at == std::string::npos ? text : text.replace(at, 1, presetDir() + "/");
    };
    for (const auto &a : c.args)
        argv.push_back(resolve(a));
    const Outcome r = host::run(argv);

    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string expected = std::string(c.host ? "quorvane-host: " : "quorvane-master: ") + resolve(c.message);
    if (!expected.empty() && expected.back() == '*') {
        EXPECT_EQ(r.err.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << r.err;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    } else {
        EXPECT_EQ(r.err, expected + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostCommandLine, ::testing::ValuesIn(kBadLines),
                         [](const auto &info) { return std::string(info.param.name); });

// The host refuses a library that lacks entry points, naming every missing one and
// none of those present, before it opens any line.
TEST(HostLibrary, NamesEveryMissingEntryPoint)
{
    const Outcome r = host::run({kHost, "--pty", "--library", QUORVANE_STUB_LIBRARY});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    const std::string prefix = "quorvane-host: " + std::string(QUORVANE_STUB_LIBRARY) + " lacks entry points ";
    ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    std::string named = r.err.substr(prefix.size());
    named.pop_back();
    std::string expected;
    for (const auto &name : host::entryPointNames()) {
        if (name != "SetComInfo" && name != "DataCom" && name != "QueryFinishFlag")
            expected += (expected.empty() ? "" : ", ") + name;
    }
    EXPECT_EQ(named, expected);
}

} // namespace
