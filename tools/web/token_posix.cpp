/*
 * Reads 16 bytes from /dev/urandom and writes each as two hex digits; a short read throws, so no
 * token comes from unfilled bytes.
 */
#include "token.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace web {

std::string makeToken()
{
    unsigned char bytes[16];
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char *>(bytes), sizeof bytes))
        throw std::runtime_error("cannot read /dev/urandom");
    std::string token;
    for (unsigned char b : bytes) {
        char hex[3];
        // The leading zero is kept, 7 becoming 07, so the length is always 32.
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

} // namespace web
