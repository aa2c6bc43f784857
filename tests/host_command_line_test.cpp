// Bad command lines: one line on stderr naming the fault, exit status 2, nothing on
// stdout (the host never announces a line it does not serve).

#include "tool_support/child_process.h"
#include "tool_support/host_output.h"
#include "tool_support/scratch_file.h"
#include "support/host_library.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

using harness::kHost;
using harness::kMaster;
using harness::lines;
using harness::Outcome;
using namespace std::string_literals;

namespace {

// Preset files that name no register, sit outside the sections, carry bad values or
// are no preset file at all.
struct PresetFile {
    // The file's name inside the preset directory. A row of kBadLines reaches the file by writing
    // "@" before this name, so renaming one means changing its arguments and its message together.
    const char *name;
    // A std::string and not a plain C string, because some of the contents hold NUL bytes, at
    // which a C string would end.
    std::string text;
};
const PresetFile kPresetFiles[] = {
    {"unknown_key.ini", "[words]\nrtv1_temperature=25.3\nrtv9_temperature=1\n"},
    {"unknown_section.ini", "[registers]\ngate=1\n"},
    {"outside.ini", "gate=1\n"},
    {"wrong_area.ini", "[bits]\nrtv1_temperature=1\n"},
    {"two_decimals.ini", "[words]\nrtv1_temperature=25.35\n"},
    {"unsigned.ini", "[words]\nrpv1_pressure=-0.1\n"},
    {"list.ini", "[words]\nrfv1_flow=1,2\n"},
    {"no_equals.ini", "[words]\nrtv1_temperature\n"},
    {"subsection.ini", "[words]\\sub\nrtv1_temperature=1\n"},
    {"twice.ini", "[bits]\ngate=1\n; the same key again\ngate=0\n"},
    {"binary.ini", "[bits]\ngate=1\n\x89PNG\r\n\x1a\n"s},
    {"nul.ini", "[words]\nrtv1_temperature=2\0" "5\n"s},
    {"long_value.ini", "[words]\nrtv1_temperature=" + std::string(5000, '9') + "\n"},
    {"large.ini", "[words]\n" + std::string(70000, ';') + "\n"},
    // What Notepad saves as "Unicode" and its big-endian form.
    {"utf16le.ini", "\xff\xfe[\0b\0i\0t\0s\0]\0\n\0"s},
    {"utf16be.ini", "\xfe\xff\0[\0b\0i\0t\0s\0]\0\n"s},
    // The simulated unit's section: read with --simulate only, its keys the parameters.
    {"unit.ini", "[words]\nrtv1_temperature=25.3\n[unit]\nnoise=0.2\n"},
    {"unit_unknown.ini", "[unit]\nwarp=9\n"},
    {"unit_range.ini", "[unit]\ntime_constant=0\n"},
    {"unit_alarm_bit.ini", "[unit]\nlow_flow_alarm=4\n"},
    {"unit_not_a_number.ini", "[unit]\nnoise=lots ; of it\n"},
    {"unit_twice.ini", "[unit]\nnoise=1\nnoise=2\n"},
    {"unit_register.ini", "[unit]\nrtv1_temperature=25.3\n"},
    {"unit_limits.ini", "[unit]\nset_low=50\nset_high=40\n"},
    {"unit_decimals.ini", "[unit]\nambient=20.05\n"},
    {"unit_header_case.ini", "[Unit]\nnoise=1\n"},
    {"unit_set_value.ini", "[words]\nrts1_temperature=95\n[unit]\nnoise=0.2\n"},
    {"unit_set_value_later.ini", "[words]\nrts1_temperature=70\n[unit]\nset_high=60\n"},
    {"unit_ambient_outside.ini", "[unit]\nset_low=30\n"},
    {"unit_noise_past.ini", "[unit]\nambient=99.9\nset_high=99.9\nnoise=10\n"},
};

// Writes the whole table of preset files into a fresh directory on the first call and hands back
// the same path from then on. The test's resolve step calls it for every row, so the files exist
// before the host is started, whether or not the row names one.
std::string presetDir()
{
    // The static's initializer runs once per process. Without it each call would make another
    // directory, and the path in a row's arguments would differ from the one in its expected
    // message.
    static const std::string dir = [] {
        // A local array, as mkdtemp writes the name it chose over the six X's in place; a string
        // literal could not be modified.
        char name[] = "/tmp/quorvane-presets-XXXXXX";
        const std::string d = ::mkdtemp(name);
        // Binary mode writes the texts byte for byte. Each stream is a temporary that is flushed
        // and closed at the end of its statement, so a file is complete before the next one is
        // begun.
        for (const auto &f : kPresetFiles)
            std::ofstream(d + "/" + f.name, std::ios::binary) << f.text;
        // Without a trailing slash: the code that expands "@" adds it.
        return d;
    }();
    return dir;
}

// Stands for "{cwd}" in the expected messages, where the host spells out the full path it tried
// for a relative library name. Gives an empty string when getcwd fails, for instance because the
// path does not fit the buffer.
std::string currentDirectory()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// In a row's arguments and message: "@" is the preset directory, "{dev}" a device path
// and "{name}" a bare device or file name, both unique to the row and the process
// (a serial port's lock file is named after its path), "{cwd}" the current directory.
struct BadLine {
    // Used twice: as the last part of the generated test's name, so it must be unique and hold
    // just letters, digits and underscores, and as the part of "{name}" that sets one row's device
    // apart from another's.
    const char *name;
    bool host;  // else the master
    // What follows the program's path on the command line. The marks are expanded in these as well
    // as in the message, so an argument cannot carry a literal "@".
    std::vector<std::string> args;
    std::string message;  // the whole stderr line after "quorvane-xxx: "; "*" ends a prefix
};

// Has to stand above kBadLines: objects of one source file are initialized in order, and the row
// quoted_long_value copies this string and its first 64 characters while that table is built. At
// 100000 characters it still fits the 128 KiB Linux allows for a single argument.
const std::string kLongValue(100000, 'a');

// The rows that give {dev} together with another fault also fix the order of checks: the path lies
// under /nonexistent, so a port looked up first would yield "no such port" instead of the message
// expected. The limits for named registers are those of a 16-bit word holding tenths: 3276.8 would
// be stored as 32768, one past the signed maximum, while the unsigned rpv1_pressure ends at 65535,
// shown as 6553.5. A word given by its number may be written either way, hence -32768..65535.
const BadLine kBadLines[] = {
    {"host_unknown_option", true, {"--pty", "--bogus"}, "Unknown option '--bogus'; see quorvane-host --help."},
    {"host_unknown_short_option", true, {"--pty", "-x"}, "Unknown option '-x'; see quorvane-host --help."},
    {"host_unknown_option_with_value", true, {"--pty", "--frobnicate=3"}, "Unknown option '--frobnicate'; see quorvane-host --help."},
    {"host_missing_value", true, {"--pty", "--preset"}, "Missing value after '--preset'."},
    {"host_no_line", true, {}, "give either --port DEVICE or --pty"},
    {"host_two_lines", true, {"--pty", "--port", "{dev}"}, "give either --port DEVICE or --pty"},
    {"host_stray_argument", true, {"--pty", "RTV1"}, "unexpected argument 'RTV1'"},
    {"host_reconnect_pty", true, {"--pty", "--reconnect"},
     "--reconnect goes with --port: a pseudo-terminal of the host's own is never lost"},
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
    {"cr_note_every_not_a_number", true, {"--pty", "--cr-note-every", "soon"}, "bad --cr-note-every 'soon': whole seconds, 0..86400"},
    {"cr_note_every_negative", true, {"--pty", "--cr-note-every", "-1"}, "bad --cr-note-every '-1': whole seconds, 0..86400"},
    {"cr_note_every_past_a_day", true, {"--pty", "--cr-note-every", "86401"}, "bad --cr-note-every '86401': whole seconds, 0..86400"},
    // What a message quotes from input: escaped, bounded, UTF-8 as it came.
    {"quoted_control_bytes", true, {"--pty", "--word", "rtv1_temperature=\x1b[2J\a"},
     "--word rtv1_temperature=\\x1b[2J\\x07: value '\\x1b[2J\\x07' for rtv1_temperature is not a number with at most one decimal"},
    {"quoted_utf8", true, {"--pty", "--gate", "geöffnet"}, "--gate 'geöffnet': open or closed"},
    {"quoted_long_value", true, {"--pty", "--gate", kLongValue},
     "--gate '" + kLongValue.substr(0, 64) + "... (100000 characters)': open or closed"},
    {"preset_missing", true, {"--pty", "--preset", "/nonexistent/presets.ini"},
     "cannot read preset file /nonexistent/presets.ini: no such file"},
    {"preset_directory", true, {"--pty", "--preset", "/"}, "cannot read preset file /: it is a directory"},
    {"preset_device", true, {"--pty", "--preset", "/dev/null"}, "cannot read preset file /dev/null: not a regular file"},
    {"preset_utf16le", true, {"--pty", "--preset", "@utf16le.ini"},
     "@utf16le.ini is UTF-16 text (it starts with a UTF-16 byte order mark): save it as UTF-8"},
    {"preset_utf16be", true, {"--pty", "--preset", "@utf16be.ini"},
     "@utf16be.ini is UTF-16 text (it starts with a UTF-16 byte order mark): save it as UTF-8"},
    {"preset_unknown_key", true, {"--pty", "--preset", "@unknown_key.ini"}, "@unknown_key.ini:3: unknown register 'rtv9_temperature' in [words]"},
    {"preset_unknown_section", true, {"--pty", "--preset", "@unknown_section.ini"}, "@unknown_section.ini:1: unknown section [registers]; use [bits] and [words]"},
    {"preset_outside_sections", true, {"--pty", "--preset", "@outside.ini"}, "@outside.ini:1: key 'gate' outside [bits] and [words]"},
    {"preset_wrong_area", true, {"--pty", "--preset", "@wrong_area.ini"}, "@wrong_area.ini:2: 'rtv1_temperature' is a word register, not a bit"},
    {"preset_two_decimals", true, {"--pty", "--preset", "@two_decimals.ini"},
     "@two_decimals.ini:2: value '25.35' for rtv1_temperature is not a number with at most one decimal"},
    {"preset_negative_unsigned", true, {"--pty", "--preset", "@unsigned.ini"},
     "@unsigned.ini:2: value -0.1 for rpv1_pressure out of range 0.0..6553.5"},
    {"preset_list_value", true, {"--pty", "--preset", "@list.ini"},
     "@list.ini:2: value '1,2' for rfv1_flow is not a number with at most one decimal"},
    {"preset_no_equals", true, {"--pty", "--preset", "@no_equals.ini"}, "@no_equals.ini:2: 'rtv1_temperature' is not NAME=VALUE"},
    {"preset_subsection", true, {"--pty", "--preset", "@subsection.ini"},
     "@subsection.ini:1: '[words]\\sub' is not a section header: [bits] or [words]"},
    {"preset_key_twice", true, {"--pty", "--preset", "@twice.ini"}, "@twice.ini:4: 'gate' is already set on line 2"},
    {"preset_binary", true, {"--pty", "--preset", "@binary.ini"}, "@binary.ini:3: byte 0x89: not a text file"},
    {"preset_nul", true, {"--pty", "--preset", "@nul.ini"}, "@nul.ini:2: byte 0x00: not a text file"},
    {"preset_long_value", true, {"--pty", "--preset", "@long_value.ini"},
     "@long_value.ini:2: value '" + std::string(64, '9') + "... (5000 characters)' for rtv1_temperature is not a number with at most one decimal"},
    {"preset_large", true, {"--pty", "--preset", "@large.ini"}, "@large.ini is larger than 64 KiB: not a preset file"},
    // A file of another kind, and one whose size says nothing (0 under /proc).
    {"preset_proc_file", true, {"--pty", "--preset", "/proc/self/status"},
     "/proc/self/status:1: 'Name:\\tquorvane-host' is not NAME=VALUE"},
    // The ports the machine has follow (HostPortList below).
    {"host_port_missing", true, {"--port", "{dev}"}, "no such port {dev} (this machine has *"},
    {"host_port_bare_name", true, {"--port", "{name}"}, "no such port {name} (looked for /dev/{name}; this machine has *"},
    // A port that exists but is no serial device keeps the system's words.
    {"host_port_not_a_terminal", true, {"--port", "/dev/null"}, "cannot open /dev/null: *"},
    {"host_port_empty", true, {"--port", ""}, "bad --port '': the name of a serial device"},
    // The line options are checked whatever the line.
    {"host_baud", true, {"--port", "{dev}", "--baud", "fast"}, "bad --baud 'fast': a positive number of bits per second"},
    {"host_parity", true, {"--port", "{dev}", "--parity", "yes"}, "bad --parity 'yes': none, even, odd, space or mark"},
    {"pty_baud", true, {"--pty", "--baud", "fast"}, "bad --baud 'fast': a positive number of bits per second"},
    {"pty_parity", true, {"--pty", "--parity", "maybe"}, "bad --parity 'maybe': none, even, odd, space or mark"},
    {"pty_data", true, {"--pty", "--data", "9"}, "bad --data '9': 5, 6, 7 or 8"},
    {"pty_stop", true, {"--pty", "--stop", "3"}, "bad --stop '3': 1, 1.5 or 2"},
    {"host_library_missing", true, {"--pty", "--library", "/nonexistent/Quorvane.so"}, "cannot load /nonexistent/Quorvane.so: *"},
    {"host_library_empty", true, {"--pty", "--library", ""}, "bad --library '': the path of the library to load"},
    // Taken from the current directory, not searched for along the library path.
    {"host_library_relative", true, {"--pty", "--library", "{name}.so"},
     "cannot load {name}.so (looked for {cwd}/{name}.so): {cwd}/{name}.so: *"},
    {"master_unknown_option", false, {"--port", "{dev}", "--frobnicate", "RTV1"},
     "Unknown option '--frobnicate'; see quorvane-master --help."},
    {"master_missing_value", false, {"RTV1", "--port"}, "Missing value after '--port'."},
    {"master_no_port", false, {"RTV1"}, "--port DEVICE is required"},
    {"master_no_command", false, {"--port", "{dev}"}, "no command given (RTV1, RTI1, RTS1, RFV1, RPV1, RAM1, ERR1, STR1, STP1, SET1 VALUE)"},
    {"master_unknown_command", false, {"--port", "{dev}", "RTX1"}, "unknown command 'RTX1' (send other bytes with --raw)"},
    {"master_lower_case_command", false, {"--port", "{dev}", "rtv1"}, "unknown command 'rtv1': keywords are upper case (RTV1)"},
    {"master_lower_case_unknown", false, {"--port", "{dev}", "rtx1"}, "unknown command 'rtx1' (send other bytes with --raw)"},
    {"master_value_for_reading", false, {"--port", "{dev}", "RTV1", "5"}, "RTV1 takes no value"},
    {"set1_without_value", false, {"--port", "{dev}", "SET1"}, "SET1 needs a value, e.g. SET1 -25.0"},
    {"set1_too_large", false, {"--port", "{dev}", "SET1", "100"}, "SET1 value '100' is beyond the frame's range -99.9..99.9"},
    {"set1_too_small", false, {"--port", "{dev}", "SET1", "-100.0"}, "SET1 value '-100.0' is beyond the frame's range -99.9..99.9"},
    {"set1_two_decimals", false, {"--port", "{dev}", "SET1", "1.25"}, "SET1 value '1.25' has more than one decimal"},
    {"set1_not_a_number", false, {"--port", "{dev}", "SET1", "1e1"}, "SET1 value '1e1' is not a number"},
    {"master_timeout", false, {"--port", "{dev}", "--timeout", "0", "RTV1"}, "bad --timeout '0': a positive number of milliseconds"},
    {"master_data", false, {"--port", "{dev}", "--data", "9", "RTV1"}, "bad --data '9': 5, 6, 7 or 8"},
    {"master_poll_and_command", false, {"--port", "{dev}", "--poll", "1", "RTV1"}, "--poll takes no command: it cycles through the reading commands"},
    {"master_cycles_without_poll", false, {"--port", "{dev}", "--cycles", "2", "RTV1"}, "--cycles goes with --poll"},
    {"master_repeat_zero", false, {"--port", "{dev}", "--repeat", "0", "RTV1"}, "bad --repeat '0': a number of requests, 1 or more"},
    {"master_repeat_and_poll", false, {"--port", "{dev}", "--poll", "1", "--repeat", "5"}, "give either --poll or --repeat"},
    {"master_raw_escape", false, {"--port", "{dev}", "--raw", "RTV1\\q"}, "'RTV1\\q': unknown escape \\q"},
    {"master_raw_empty", false, {"--port", "{dev}", "--raw", ""}, "bad --raw '': the bytes to send, e.g. --raw 'RTV1\\r\\n'"},
    {"master_port_missing", false, {"--port", "{dev}", "RTV1"}, "no such port {dev} (this machine has *"},
    {"master_port_bare_name", false, {"--port", "{name}", "RTV1"}, "no such port {name} (looked for /dev/{name}; this machine has *"},
    // --simulate and what goes with it.
    {"unit_without_simulate", true, {"--pty", "--preset", "@unit.ini"},
     "@unit.ini:3: [unit] holds the simulated unit's parameters: it is read with --simulate"},
    {"unit_unknown_parameter", true, {"--pty", "--simulate", "--preset", "@unit_unknown.ini"},
     "@unit_unknown.ini:2: unknown parameter 'warp' in [unit] (\"Simulating the unit\" in tools/README.md lists them)"},
    {"unit_out_of_range", true, {"--pty", "--simulate", "--preset", "@unit_range.ini"},
     "@unit_range.ini:2: time_constant 0 out of range 0.1..36000"},
    {"unit_alarm_bit_unread", true, {"--pty", "--simulate", "--preset", "@unit_alarm_bit.ini"},
     "@unit_alarm_bit.ini:2: low_flow_alarm 4 is not an alarm bit the driver reads: 1, 2, 3, 6, 7 or 8"},
    {"unit_not_a_number", true, {"--pty", "--simulate", "--preset", "@unit_not_a_number.ini"},
     "@unit_not_a_number.ini:2: noise 'lots' is not a number"},
    {"unit_twice", true, {"--pty", "--simulate", "--preset", "@unit_twice.ini"},
     "@unit_twice.ini:3: 'noise' is already set on line 2"},
    {"unit_register_key", true, {"--pty", "--simulate", "--preset", "@unit_register.ini"},
     "@unit_register.ini:2: unknown parameter 'rtv1_temperature' in [unit] (\"Simulating the unit\" in tools/README.md lists them)"},
    // What does not go together names the line of the last of its keys.
    {"unit_limits_crossed", true, {"--pty", "--simulate", "--preset", "@unit_limits.ini"},
     "@unit_limits.ini:3: set_low 50.0 is above set_high 40.0"},
    {"unit_two_decimals", true, {"--pty", "--simulate", "--preset", "@unit_decimals.ini"},
     "@unit_decimals.ini:2: ambient 20.05 has more than one decimal"},
    {"unit_header_case", true, {"--pty", "--simulate", "--preset", "@unit_header_case.ini"},
     "@unit_header_case.ini:1: unknown section [Unit]: section names are lower case, [unit]"},
    {"unit_set_value_outside", true, {"--pty", "--simulate", "--preset", "@unit_set_value.ini"},
     "@unit_set_value.ini:2: the set value at start, rts1_temperature 95.0, is outside set_low..set_high 0.0..80.0"},
    {"unit_set_value_outside_later", true, {"--pty", "--simulate", "--preset", "@unit_set_value_later.ini"},
     "@unit_set_value_later.ini:4: the set value at start, rts1_temperature 70.0, is outside set_low..set_high 0.0..60.0"},
    {"unit_set_value_option", true, {"--pty", "--simulate", "--word", "rts1_temperature=95"},
     "the set value at start, rts1_temperature 95.0, is outside set_low..set_high 0.0..80.0"},
    {"unit_ambient_outside", true, {"--pty", "--simulate", "--preset", "@unit_ambient_outside.ini"},
     "@unit_ambient_outside.ini:2: ambient 20.0, the set value at start without a rts1_temperature preset, is outside "
     "set_low..set_high 30.0..80.0"},
    {"unit_noise_past_a_reply", true, {"--pty", "--simulate", "--preset", "@unit_noise_past.ini"},
     "@unit_noise_past.ini:4: ambient 99.9 and noise 10.0 can read 109.9 °C on RTV1, past the -99.9..99.9 a reply shows"},
    {"speed_without_simulate", true, {"--pty", "--speed", "10"}, "--speed goes with --simulate"},
    {"seed_without_simulate", true, {"--pty", "--seed", "7"}, "--seed goes with --simulate, --fault or --stdin"},
    {"speed_zero", true, {"--pty", "--simulate", "--speed", "0"},
     "bad --speed '0': how many times faster than the clock, above 0 and at most 10000"},
    {"speed_too_fast", true, {"--pty", "--simulate", "--speed", "1e6"},
     "bad --speed '1e6': how many times faster than the clock, above 0 and at most 10000"},
    {"seed_not_a_number", true, {"--pty", "--simulate", "--seed", "x7"}, "bad --seed 'x7': a whole number 0..4294967295"},
    {"master_csv_unwritable", false, {"--port", "{dev}", "--csv", "/nonexistent/{name}.csv", "RTV1"},
     "cannot write --csv /nonexistent/{name}.csv: *"},
    {"master_csv_empty", false, {"--port", "{dev}", "--csv", "", "RTV1"}, "bad --csv '': the file to append the readings to"},
};

// Adds nothing to the base class; it exists to tie the tests to rows of type BadLine and to give
// the suite its name.
class HostCommandLine : public ::testing::TestWithParam<BadLine> {};

// Expands the marks in a row's arguments, runs the tool to its end and compares status, stdout and
// stderr with the row. Arguments and message go through the same expansion, so a path that differs
// from run to run is still compared exactly.
TEST_P(HostCommandLine, RefusedWithOneLine)
{
    const BadLine &c = GetParam();
    // The program itself comes first, as argv[0]; the row's arguments are appended below.
    std::vector<std::string> argv = {c.host ? kHost : kMaster};
    // With process 4711, the row host_port_missing gives quorvane-4711-host_port_missing. The
    // process number keeps test programs running at the same time off each other's names.
    const std::string name = "quorvane-" + std::to_string(::getpid()) + "-" + c.name;
    // Takes its text by value and edits that copy, since the rows are const.
    auto resolve = [&](std::string text) {
        // The marks are replaced in this order, each throughout the text before the next. "{cwd}"
        // comes last, so that whatever the current directory is called, its name is not searched
        // for the marks before it.
        const std::pair<std::string, std::string> marks[] = {
            {"@", presetDir() + "/"}, {"{dev}", "/nonexistent/" + name}, {"{name}", name}, {"{cwd}", currentDirectory()}};
        for (const auto &m : marks) {
            // Each search starts again from the beginning of the text and the loop ends when the
            // mark is gone, so a replacement must not contain its own mark, or the loop would not
            // end. Repeats matter: the message of host_library_relative holds "{name}" three times
            // and "{cwd}" twice.
            for (std::string::size_type at; (at = text.find(m.first)) != std::string::npos;)
                text.replace(at, m.first.size(), m.second);
        }
        return text;
    };
    for (const auto &a : c.args)
        argv.push_back(resolve(a));
    const Outcome r = harness::run(argv);

    // Status 2 is the one the help texts below give to a bad command line. An empty stdout shows
    // that the host had not announced a line before it found the fault.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string expected = std::string(c.host ? "quorvane-host: " : "quorvane-master: ") + resolve(c.message);
    // For messages that end in the system's words or in this machine's ports, which no table can
    // hold. "cannot open /dev/null: *" asks just that stderr start with "quorvane-host: cannot
    // open /dev/null: ".
    if (!expected.empty() && expected.back() == '*') {
        // With 0 as its second argument rfind tries position 0 alone, so 0 means that stderr
        // starts with the text and any other result is npos.
        EXPECT_EQ(r.err.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << r.err;
        // The prefix says nothing about what follows it, so the promise of a single line needs a
        // check of its own here; the exact comparison in the other branch includes it.
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    } else {
        // The newline is part of the comparison: a missing one fails as surely as a second line
        // does.
        EXPECT_EQ(r.err, expected + "\n");
    }
}

// Names each test after its row instead of its position, as in
// Table/HostCommandLine.RefusedWithOneLine/host_no_line, so a failure or a test filter stays with
// its row when rows are inserted.
INSTANTIATE_TEST_SUITE_P(Table, HostCommandLine, ::testing::ValuesIn(kBadLines),
                         [](const auto &info) { return std::string(info.param.name); });

// --version names the program and the project's version; --help ends with the exit
// statuses. Both print on stdout and exit 0.
struct Information {
    // Serves as the last part of the test's name, under the same rules as a BadLine's name.
    const char *name;
    std::string program;
    std::string option;
    std::string expected;  // all of stdout, or its end for --help
};
// The version rows rely on QUORVANE_VERSION being a string literal, which the compiler joins to
// its neighbours. The help rows pin the wording of the exit statuses, so a status added to or
// reworded in a tool has to be changed here too.
const Information kInformation[] = {
    {"host_version", kHost, "--version", "quorvane-host " QUORVANE_VERSION "\n"},
    {"master_version", kMaster, "--version", "quorvane-master " QUORVANE_VERSION "\n"},
    {"host_help", kHost, "--help",
     "Exit status:\n"
     "  0  stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE\n"
     "  1  the line was lost (without --reconnect), or an expect of --scenario did not hold\n"
     "  2  bad command line, preset, scenario, library, port or page address: nothing was served\n"
     "  3  the library returned a null result from DataCom\n"},
    {"master_help", kMaster, "--help",
     "Exit status:\n"
     "  0  every request answered as expected\n"
     "  1  a request got no complete reply\n"
     "  2  bad command line, or the port cannot be opened or is busy\n"
     "  3  a reply that does not fit its command\n"
     "  4  the line was lost\n"},
};

class ToolInformation : public ::testing::TestWithParam<Information> {};

// Compares the end of stdout for both options, which is all a help row states, and then the whole
// of it for --version.
TEST_P(ToolInformation, OnStdout)
{
    const Information &c = GetParam();
    const Outcome r = harness::run({c.program, c.option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Must stop the test when it fails: the subtraction below is unsigned, so with a shorter
    // output it would wrap round to a huge position and substr would throw.
    ASSERT_GE(r.out.size(), c.expected.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.expected.size()), c.expected);
    // The comparison above would let through a version line with something printed before it; this
    // one does not.
    if (c.option == "--version") {
        EXPECT_EQ(r.out, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ToolInformation, ::testing::ValuesIn(kInformation),
                         [](const auto &info) { return std::string(info.param.name); });

// --list-ports on both tools lists the same ports, each a device that exists, and a
// port the machine does not have is refused with that list.
TEST(HostPortList, ListedAndNamedWhenMissing)
{
    // The two lists are taken one right after the other, because they show the machine's devices
    // as they are at that moment and are compared with each other as text.
    const Outcome hostList = harness::run({kHost, "--list-ports"});
    const Outcome masterList = harness::run({kMaster, "--list-ports"});
    EXPECT_EQ(hostList.status, 0);
    EXPECT_EQ(hostList.err, "");
    EXPECT_EQ(masterList.status, 0);
    EXPECT_EQ(masterList.out, hostList.out);
    const std::vector<std::string> listed = lines(hostList.out);
    // A machine without ports still gets one line that says so, so an empty output is a fault.
    // Stopping here also keeps front() below from being called on an empty vector.
    ASSERT_FALSE(listed.empty());
    // Collects the words expected in brackets when a missing port is refused. They are built from
    // the list just printed, so the test holds on a machine with any set of ports.
    std::string has;
    if (listed.front().rfind("no serial ports (looked in ", 0) == 0) {
        EXPECT_EQ(listed.size(), 1u);
        // The refusal words this differently from the list ("this machine has no serial port"
        // against "no serial ports"), so the text is written out here and not taken from the line.
        has = "this machine has no serial port, looked in /dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*";
    } else {
        for (const std::string &line : listed) {
            // A line is the device's path, followed in some cases by two spaces and a remark in
            // brackets. Without a remark find returns npos and substr keeps the whole line.
            const std::string port = line.substr(0, line.find("  ("));
            // Zeroed so that, if stat fails, the mode tested below is 0 and that check fails too,
            // instead of reading an indeterminate value.
            struct stat st {};
            EXPECT_EQ(::stat(port.c_str(), &st), 0) << line;
            // A serial port is a character device; an ordinary file or a directory in the list
            // would be caught here.
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << line;
            std::string named = line;
            // The list sets the remark off with two spaces, the refusal with one, so one of them
            // is removed: "/dev/ttyS0  (x)" becomes "/dev/ttyS0 (x)".
            if (const auto gap = named.find("  ("); gap != std::string::npos)
                named.erase(gap, 1);
            // The first port gets the opening words and later ones a comma, so two ports give
            // "this machine has /dev/ttyS0, /dev/ttyS1", in the order of the list.
            has += (has.empty() ? "this machine has " : ", ") + named;
        }
    }
    const std::string missing = "/nonexistent/quorvane-" + std::to_string(::getpid()) + "-port";
    for (const std::string &tool : {kHost, kMaster}) {
        std::vector<std::string> argv = {tool, "--port", missing};
        // The master also needs a command. Without one it would be refused with "no command given"
        // before it came to the port.
        if (tool == kMaster)
            argv.push_back("RTV1");
        const Outcome r = harness::run(argv);
        EXPECT_EQ(r.status, 2);
        const std::string program = tool == kHost ? "quorvane-host" : "quorvane-master";
        // Compared whole, so both tools must name every port they listed, in the same order and
        // with its remark.
        EXPECT_EQ(r.err, program + ": no such port " + missing + " (" + has + ")\n");
    }
}

// A preset file the user may not read. Run as root, the host is started as "nobody",
// whom the file's mode keeps out as it keeps out any other user.
TEST(HostPresetFile, UnreadableFileNamesWhy)
{
    const harness::ScratchFile file;
    const char *name = file.path().c_str();
    // Takes away all permissions, the owner's included. Were this to fail, the host would have a
    // readable file and no reason to refuse it, so the test stops here.
    ASSERT_EQ(::chmod(name, 0), 0);
    std::vector<std::string> argv = {kHost, "--pty", "--preset", name};
    // Root reads a file whatever its mode says, so the refusal can be seen only by giving up root
    // for the child. The effective user is what counts for file access.
    if (::geteuid() == 0) {
        // Skipped and not failed: without setpriv there is no way here to start the host as
        // another user, which says nothing about the host.
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "run as root without setpriv: no user the file's mode keeps out";
        // Put in front, so that setpriv becomes the program run and the host's command line its
        // argument. It replaces itself with the host, so the status and stderr collected are the
        // host's own. The supplementary groups are cleared because they would otherwise stay
        // root's; setpriv also wants to be told what to do with them when the group is changed.
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const Outcome r = harness::run(argv);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // "Permission denied" is the system's English text for the error, compared here word for word.
    EXPECT_EQ(r.err, "quorvane-host: cannot read preset file "s + name + ": not readable (Permission denied)\n");
}

// The host refuses a library that lacks entry points, naming every missing one and
// none of those present, before it opens any line.
TEST(HostLibrary, NamesEveryMissingEntryPoint)
{
    // The stub is a library that loads but, as the names expected below imply, has just three of
    // the entry points.
    const Outcome r = harness::run({kHost, "--pty", "--library", QUORVANE_STUB_LIBRARY});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Stops the test unless there is exactly one line, since the steps below take the rest of
    // stderr to be the list of names and its newline.
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    const std::string prefix = "quorvane-host: " + std::string(QUORVANE_STUB_LIBRARY) + " lacks entry points ";
    // Also guards the substr that follows, which would throw if stderr were shorter than the
    // prefix.
    ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    std::string named = r.err.substr(prefix.size());
    // Drops the newline that ends the message, which the list built below does not have.
    named.pop_back();
    // Built from the harness's own list of entry points, so a new one is expected here without a
    // change. The names follow that list's order, and the host has to report them in the same
    // order.
    std::string expected;
    for (const auto &name : harness::entryPointNames()) {
        // The three the stub does have. An entry point added to the stub must be added here as
        // well, or the test would still expect it to be reported missing.
        if (name != "SetComInfo" && name != "DataCom" && name != "QueryFinishFlag")
            expected += (expected.empty() ? "" : ", ") + name;
    }
    // Equality covers both directions: a missing entry point left out of the message fails, and so
    // does a present one that is named.
    EXPECT_EQ(named, expected);
}

} // namespace
