// Whether the program runs under AddressSanitizer, which holds freed blocks in
// quarantine: resident memory then grows whatever the code does, so memory bounds are
// not asserted there.
#pragma once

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

} // namespace harness
