// Whether the program runs under AddressSanitizer, which holds freed blocks in
// quarantine: resident memory then grows whatever the code does, so memory bounds are
// not asserted there. The same goes for Valgrind, whose own memory (the freed blocks
// it holds back, its shadow of every byte, its translations) is the process's too.
#pragma once

#include <cstdlib>
#include <cstring>

namespace harness {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Valgrind preloads its own libraries into the program it runs.
inline bool underValgrind()
{
    const char *preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "vgpreload") != nullptr;
}

} // namespace harness
