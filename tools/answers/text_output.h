// Text as the clients write it out: CSV fields and JSON strings.
#pragma once

#include <string>
#include <string_view>

#include "tools/placing/location.h"

namespace telgeo::placing {

// The header of a place table, which tel-geo-build reads and tel-geo-dump
// writes.
inline constexpr std::string_view kTableHeader = "prefix,place,code";

// Appends `"name":`, the start of a JSON object's member.
void appendJsonName(std::string& out, std::string_view name);

// Appends `field` as RFC 4180 wants it: in quotes, with each quote doubled,
// when it holds a comma, a quote or a line end; as it is otherwise.
void appendCsvField(std::string& out, std::string_view field);

// Appends `bytes` as a JSON string in quotes.  Valid UTF-8 is kept, control
// characters, quotes and backslashes are escaped, and what is not valid
// UTF-8 becomes U+FFFD (once for a byte that starts no character, a sequence
// broken off, or a whole sequence that spells none), so the result is valid
// JSON whatever the bytes.
void appendJsonString(std::string& out, std::string_view bytes);

// Appends ",place,code" for a location, each a CSV field.
void appendCsvPlaceAndCode(std::string& out, const Location& location);

}  // namespace telgeo::placing
