#include "tools/cp437_text.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cstdio>
#include <span>

#include "lookup/data_format.h"
#include "runtime/cp437.h"

namespace telgeo::tools {
namespace {

constexpr std::uint8_t kDeleteControl = 0x7F;
constexpr std::uint32_t kLastCodePointOfTable = 0xFFFF;  // every glyph lies in the BMP

// byteForCodePoint scans the table for each character, which is fine for a
// few typed keys but not for a million rows; this is its answer for every
// code point up to U+FFFF, worked out once from the same table.
const std::array<std::int16_t, kLastCodePointOfTable + 1>& byteOfCodePoint() {
  static const auto table = [] {
    auto bytes = std::make_unique<std::array<std::int16_t, kLastCodePointOfTable + 1>>();
    bytes->fill(-1);
    for (std::uint16_t glyph : cp437::kGlyphs) {
      (*bytes)[glyph] = static_cast<std::int16_t>(cp437::byteForCodePoint(glyph));
    }
    for (std::uint32_t ascii = 0; ascii < 0x80; ++ascii) {
      (*bytes)[ascii] = static_cast<std::int16_t>(cp437::byteForCodePoint(ascii));
    }
    return bytes;
  }();
  return *table;
}

// Strict UTF-8: the shortest form only, no surrogates, nothing past U+10FFFF.
// Returns the code point and advances `at`, or returns -1 for a bad sequence.
std::int64_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  int continuation = 0;
  std::uint32_t codePoint = 0;
  std::uint32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
    codePoint = lead & 0x1Fu;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    codePoint = lead & 0x0Fu;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    codePoint = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return -1;
  }
  if (text.size() - at - 1 < static_cast<std::size_t>(continuation)) return -1;
  for (int i = 1; i <= continuation; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[at + static_cast<std::size_t>(i)]);
    if ((byte & 0xC0) != 0x80) return -1;
    codePoint = (codePoint << 6) | (byte & 0x3Fu);
  }
  if (codePoint < smallest || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return -1;
  }
  at += static_cast<std::size_t>(continuation) + 1;
  return codePoint;
}

}  // namespace

bool isStorable(std::uint8_t byte) {
  return byte >= format::kBlank && byte <= format::kLastCharacterCode &&
         byte != kDeleteControl;
}

StorableText decodeStorable(std::string_view utf8) {
  StorableText result;
  // Most text is printable ASCII, which is its own code page byte.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) {
        return c >= static_cast<char>(format::kBlank) && c < static_cast<char>(kDeleteControl);
      })) {
    result.bytes = utf8;
    result.characters = utf8.size();
    return result;
  }
  const auto& table = byteOfCodePoint();
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::int64_t codePoint = nextCodePoint(utf8, at);
    if (codePoint < 0) {
      return {StorableText::Problem::kInvalidUtf8, {}, 0, 0};
    }
    const int byte = codePoint <= kLastCodePointOfTable
                         ? table[static_cast<std::size_t>(codePoint)]
                         : -1;
    if (byte < 0 || !isStorable(static_cast<std::uint8_t>(byte))) {
      return {StorableText::Problem::kUnstorable, {}, 0,
              static_cast<std::uint32_t>(codePoint)};
    }
    result.bytes += static_cast<char>(byte);
    ++result.characters;
  }
  return result;
}

void appendUtf8(std::string& out, std::string_view cp437Bytes) {
  for (char c : cp437Bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80 && byte >= format::kBlank && byte != kDeleteControl) {
      out += c;  // the glyph of printable ASCII is itself
      continue;
    }
    std::array<char, 3> encoded;
    const int length = cp437::encodeUtf8(cp437::kGlyphs[byte], encoded);
    out.append(encoded.data(), static_cast<std::size_t>(length));
  }
}

std::string codePointName(std::uint32_t codePoint) {
  std::array<char, 16> name;
  std::snprintf(name.data(), name.size(), "U+%04X", static_cast<unsigned>(codePoint));
  return name.data();
}

}  // namespace telgeo::tools
