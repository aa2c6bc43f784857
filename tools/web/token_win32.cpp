// rand_s: the system's random source (RtlGenRandom), declared under _CRT_RAND_S.
#define _CRT_RAND_S
#include <stdlib.h>

#include "token.h"

#include <cstdio>
#include <stdexcept>

namespace web {

std::string makeToken()
{
    std::string token;
    for (int i = 0; i < 4; ++i) {
        unsigned int word = 0;
        if (rand_s(&word) != 0)
            throw std::runtime_error("rand_s failed");
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", word);
        token += hex;
    }
    return token;
}

} // namespace web
