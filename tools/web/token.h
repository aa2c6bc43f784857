// The run's token: 128 random bits from the system's source, as 32 hex digits. The
// page carries it; a control request without it is refused.
#pragma once

#include <string>

namespace web {

std::string makeToken();

} // namespace web
