// The library's dynamic symbol table holds the thirteen entry points and the driver
// class's constructor, and nothing else.

#include "support/host_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

namespace {

std::set<std::string> definedDynamicSymbols(const std::string &path)
{
    const std::string command = std::string(QUORVANE_NM) + " -D --defined-only " + path;
    std::set<std::string> names;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

} // namespace

TEST(Exports, ExactlyTheEntryPointsAndTheConstructor)
{
    std::set<std::string> expected(host::entryPointNames().begin(), host::entryPointNames().end());
    // Itanium ABI: complete-object and base-object constructors of class Quorvane.
    expected.insert("_ZN8QuorvaneC1Ev");
    expected.insert("_ZN8QuorvaneC2Ev");
    EXPECT_EQ(definedDynamicSymbols(host::libraryPath()), expected);
}
