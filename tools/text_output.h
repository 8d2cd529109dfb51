// Text as the tools write it out: CSV fields, JSON strings, and the place and
// code of a location in UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "tools/data_blocks.h"

namespace telgeo::tools {

// Appends `field` as RFC 4180 wants it: in quotes, with each quote doubled,
// when it holds a comma, a quote or a line end; as it is otherwise.
void appendCsvField(std::string& out, std::string_view field);

// Appends `bytes` as a JSON string in quotes.  Valid UTF-8 is kept, control
// characters, quotes and backslashes are escaped, and what is not valid
// UTF-8 becomes U+FFFD (once for a byte that starts no character, a sequence
// broken off, or a whole sequence that spells none), so the result is valid
// JSON whatever the bytes.
void appendJsonString(std::string& out, std::string_view bytes);

// A location's place (its first 10 characters without the blanks that pad
// them) and its 2-character code, each in UTF-8 through the console's glyphs,
// so no control character of a data file reaches the output.
std::string placeOf(const LocationText& location);
std::string codeOf(const LocationText& location);

// Appends ",place,code" for a location, each a CSV field.
void appendCsvPlaceAndCode(std::string& out, const LocationText& location);

}  // namespace telgeo::tools
