// Location text on its way into a pair: UTF-8 in the table, code page 437
// in the data file.  The table is decoded strictly: a byte sequence that
// is not UTF-8 is refused like any other character a location cannot hold,
// never replaced with '?' as the lookup's typed input is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telgeo::placing {

// Whether a location may hold code page byte `byte`: 32 to 240 but 127.
// Control characters have no place in a location, and bytes past 240 stand
// for runs of blanks in the data file.
bool isStorable(std::uint8_t byte);

struct StorableText {
  enum class Problem { kNone, kInvalidUtf8, kUnstorable };
  Problem problem = Problem::kNone;
  std::string bytes;            // code page 437, when there is no problem
  std::size_t characters = 0;   // code points decoded, when there is no problem
  std::uint32_t codePoint = 0;  // the character refused, for kUnstorable
};

// Decodes `utf8` into code page bytes that a location can store.
StorableText decodeStorable(std::string_view utf8);

// "U+00E9" for 0xE9.
std::string codePointName(std::uint32_t codePoint);

}  // namespace telgeo::placing
