/*
 * Turns a stored 12-byte location into the UTF-8 text the tools print: placeOf takes the first
 * kPlaceLength bytes less their trailing blanks, codeOf takes the bytes after them, and both pass
 * their bytes through appendUtf8, which maps each byte through the code page 437 glyphs.
 */
#include "tools/placing/location.h"

#include "runtime/cp437.h"

namespace telgeo::placing {
namespace {

constexpr std::uint8_t kDeleteControl = 0x7F;

std::string_view textOf(const Location& location) {
  return {reinterpret_cast<const char*>(location.data()), location.size()};
}

}  // namespace

std::string placeOf(const Location& location) {
  std::string_view place = textOf(location).substr(0, format::kPlaceLength);
  while (place.ends_with(static_cast<char>(format::kBlank))) place.remove_suffix(1);
  std::string utf8;
  appendUtf8(utf8, place);
  return utf8;
}

std::string codeOf(const Location& location) {
  std::string utf8;
  appendUtf8(utf8, textOf(location).substr(format::kPlaceLength));
  return utf8;
}

void appendUtf8(std::string& out, std::string_view cp437Bytes) {
  for (char c : cp437Bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Bytes below kBlank, 0x7F and every byte from 0x80 up take the glyph table, so control bytes
    // print as glyphs.
    if (byte < 0x80 && byte >= format::kBlank && byte != kDeleteControl) {
      out += c;  // the glyph of printable ASCII is itself
      continue;
    }
    std::array<char, 3> encoded;
    const int length = cp437::encodeUtf8(cp437::kGlyphs[byte], encoded);
    out.append(encoded.data(), static_cast<std::size_t>(length));
  }
}

}  // namespace telgeo::placing
