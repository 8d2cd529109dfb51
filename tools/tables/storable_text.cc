/*
 * Turns a table's UTF-8 location text into the code page 437 bytes that a location can store, and
 * counts its characters. Runs of printable ASCII are copied whole, and each other character goes
 * through the cp437 decoder. Invalid UTF-8, or a character with no storable byte, refuses the
 * whole text.
 */
#include "tools/tables/storable_text.h"

#include <array>
#include <cstdio>

#include "format/data_format.h"
#include "runtime/cp437.h"

namespace telgeo::placing {
namespace {

constexpr std::uint8_t kDeleteControl = 0x7F;

constexpr bool isPrintableAscii(std::uint8_t byte) {
  return byte >= format::kBlank && byte < kDeleteControl;
}

}  // namespace

bool isStorable(std::uint8_t byte) {
  return byte >= format::kBlank && byte <= format::kLastCharacterCode && byte != kDeleteControl;
}

StorableText decodeStorable(std::string_view utf8) {
  StorableText result;
  cp437::Utf8Decoder decoder;
  std::size_t at = 0;
  while (at < utf8.size()) {
    // Printable ASCII is itself in code page 437, and most of any table: its
    // runs are taken whole.
    std::size_t runEnd = at;
    while (runEnd < utf8.size() && isPrintableAscii(static_cast<std::uint8_t>(utf8[runEnd]))) {
      ++runEnd;
    }
    result.bytes.append(utf8, at, runEnd - at);
    result.characters += runEnd - at;
    at = runEnd;
    // Then one character of any other kind.
    for (; at < utf8.size(); ++at) {
      const auto byte = static_cast<std::uint8_t>(utf8[at]);
      const cp437::Utf8Step step = cp437::stepUtf8(decoder, byte);
      // A byte in the middle of a multi-byte sequence gives no character yet.
      if (step == cp437::Utf8Step::kMore) continue;
      if (step != cp437::Utf8Step::kCharacter) {
        // A refused text carries no bytes and no count, so nothing half-decoded is kept.
        return {StorableText::Problem::kInvalidUtf8, {}, 0, 0};
      }
      const int stored = cp437::byteForCodePoint(decoder.codePoint);
      if (stored < 0 || !isStorable(static_cast<std::uint8_t>(stored))) {
        return {StorableText::Problem::kUnstorable, {}, 0, decoder.codePoint};
      }
      result.bytes += static_cast<char>(stored);
      ++result.characters;
      ++at;
      break;
    }
  }
  // When the bytes end while a sequence is still open, no step has reported it, so the text is
  // refused here.
  if (cp437::isOpen(decoder)) return {StorableText::Problem::kInvalidUtf8, {}, 0, 0};
  return result;
}

std::string codePointName(std::uint32_t codePoint) {
  std::array<char, 16> name;
  // %04X pads to at least four digits, so 0x1F600 gives "U+1F600". The 16 bytes hold "U+", up to
  // eight digits and the NUL.
  std::snprintf(name.data(), name.size(), "U+%04X", static_cast<unsigned>(codePoint));
  return name.data();
}

}  // namespace telgeo::placing
