// A location as a pair stores it, and as the tools show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/data_format.h"

namespace telgeo::placing {

// The place padded with blanks to its 10 characters, then the 2-character
// code, in code page 437: the 12 characters an entry of the data file
// decodes to.
using Location = std::array<std::uint8_t, format::kLocationLength>;

// A location's place (its first 10 characters without the blanks that pad
// them) and its 2-character code, each in UTF-8 through the console's glyphs,
// so no control character of a data file reaches the output.
std::string placeOf(const Location& location);
std::string codeOf(const Location& location);

// Appends the UTF-8 form of code page 437 bytes, each as the glyph the
// console draws for it.
void appendUtf8(std::string& out, std::string_view cp437Bytes);

}  // namespace telgeo::placing
