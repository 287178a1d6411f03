#pragma once
#include <string>

namespace screen {
// A counted string of bytes 0 to 255, no terminator; embedded zero bytes are ordinary characters.
using text = std::string;
} // namespace screen
