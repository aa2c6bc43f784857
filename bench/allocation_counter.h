// Heap allocations made by the whole process since it started.
//
// The benchmark executable defines the malloc family and the replaceable operators
// new and delete itself. An executable's definitions come first in the dynamic
// linker's lookup, so every allocation binds to them: the benchmarks', Qt's, and
// those of the library loaded with dlopen (its Qt byte arrays and lists allocate
// through Qt's calls to malloc and realloc).
#pragma once

#include <cstdint>

namespace bench {

// Calls to malloc, calloc, realloc (to a non-zero size), the aligned allocators
// and every operator new. Frees are not counted.
std::uint64_t allocationCount();

} // namespace bench
