// write(2) made free for one descriptor, so that a row can time a responder's own
// work without the system call both responders end in.
//
// The benchmark executable defines write() itself. An executable's definitions come
// first in the dynamic linker's lookup, so libmodbus's call binds to it as the
// benchmark's own calls do. For the one descriptor opened here it counts the call and
// returns at once; every other descriptor is written as glibc would write it.
#pragma once

#include <cstdint>

namespace bench {

// A descriptor on /dev/null whose writes cost nothing; opened on first use, -1 if
// /dev/null cannot be opened.
int freeWriteDescriptor();

// Calls write() has taken on that descriptor since the program started.
std::uint64_t freeWrites();

} // namespace bench
