// Writes the seed corpus of the random differential (qt4_values_fuzz.cpp): inputs of
// steps (operation, handles, size, byte, refusal) that visit every operation, the
// sizes at the edges of Qt's growth rule, values shared three ways, lists shared and
// grown from room at their front, and a refused allocation in every operation.
//   make_values_seeds DIR

#include "qt4_values_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qt4diff;

// One step; the operation by its name in the table.
void step(std::string &out, const char *name, int i, int j, unsigned char size, char c = 'c', unsigned char refusal = 0)
{
    for (int op = 0; op < kOperationCount; ++op) {
        if (std::strcmp(kOperations[op].name, name) == 0) {
            out += char(op);
            out += char(i | j << 4);
            out += char(size);
            out += c;
            out += char(refusal);
            return;
        }
    }
    std::fprintf(stderr, "make_values_seeds: no operation \"%s\"\n", name);
    std::exit(1);
}

void everyOperation(std::string &out, int i, int j, unsigned char size, unsigned char refusal = 0)
{
    for (int op = 0; op < kOperationCount; ++op)
        step(out, kOperations[op].name, i, j, size, 'e', refusal);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> seeds;

    std::string each;
    everyOperation(each, 0, 1, 5);
    everyOperation(each, 1, 0, 70);
    seeds.push_back({"every-operation", each});

    std::string edges;  // size bytes 128 to 159 are the edges (sizeFrom)
    step(edges, "host: bytes", 0, 0, 0);
    for (int b = 128; b < 160; ++b) {
        step(edges, "bytes: resize", 0, 0, (unsigned char)b);
        step(edges, "bytes: fill", 1, 0, (unsigned char)b);
        step(edges, "bytes: growing index assignment", 2, 0, (unsigned char)b);
        step(edges, "bytes: assign", 1, 0, 0);
    }
    seeds.push_back({"growth-edges", edges});

    std::string shared;
    step(shared, "host: bytes", 0, 0, 0, 'x');
    step(shared, "bytes: assign", 1, 0, 0);
    step(shared, "bytes: copy over", 2, 1, 0);
    step(shared, "bytes: resize", 1, 0, 3);
    step(shared, "bytes: detach", 2, 0, 0);
    step(shared, "host: raw data", 0, 0, 0, 5);
    step(shared, "bytes: assign", 1, 0, 0);
    step(shared, "bytes: fill", 1, 0, 1);
    step(shared, "host: shared empty text", 0, 0, 0);
    step(shared, "text: assign", 1, 0, 0);
    step(shared, "host: record's text", 2, 0, 0);
    step(shared, "text: copy over", 0, 2, 0);
    seeds.push_back({"shared-three-ways", shared});

    std::string lists;
    for (int n = 0; n < 5; ++n)
        step(lists, "host: append a new record", 0, 0, 0);
    step(lists, "host: share a list", 1, 0, 0);
    step(lists, "list: append the record", 1, 0, 0);
    for (int n = 0; n < 4; ++n)
        step(lists, "host: remove the first record", 0, 0, 0);
    step(lists, "list: append a copy of a record in the list", 0, 0, 1);
    step(lists, "host: share a list", 2, 0, 0);
    step(lists, "list: assign an empty list", 0, 0, 0);
    step(lists, "list: append the record", 2, 0, 0);
    step(lists, "list: release", 1, 0, 0);
    seeds.push_back({"lists", lists});

    std::string refused;
    step(refused, "host: append a new record", 0, 0, 0);
    step(refused, "host: share a list", 1, 0, 0);
    step(refused, "host: bytes", 0, 0, 0);
    step(refused, "bytes: assign", 1, 0, 0);
    for (unsigned char k = 0; k < 4; ++k)
        everyOperation(refused, 0, 1, 100, 0x70 | k);
    seeds.push_back({"refused", refused});

    for (const auto &s : seeds) {
        const std::string path = std::string(argv[1]) + "/" + s.first;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(s.second.data(), std::streamsize(s.second.size()));
        if (!out) {
            std::fprintf(stderr, "make_values_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("make_values_seeds: %zu seeds in %s\n", seeds.size(), argv[1]);
    return 0;
}
