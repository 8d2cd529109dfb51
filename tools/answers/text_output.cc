#include "tools/answers/text_output.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "format/data_format.h"
#include "runtime/cp437.h"

namespace telgeo::placing {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

constexpr bool isCsvSpecial(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

// Not zero when any of the eight bytes of `word` is `byte`: the usual test
// for a zero byte, on the word with `byte` cleared out of it.
constexpr std::uint64_t byteFlags(std::uint64_t word, char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  const std::uint64_t cleared = word ^ (kOnes * static_cast<unsigned char>(byte));
  return (cleared - kOnes) & ~cleared & (kOnes << 7);
}

// Whether any byte of `word` makes a CSV field need quotes.
constexpr bool holdsCsvSpecial(std::uint64_t word) {
  return (byteFlags(word, ',') | byteFlags(word, '"') | byteFlags(word, '\r') |
          byteFlags(word, '\n')) != 0;
}

// Eight bytes at a time, a list of numbers having millions of fields to
// check: whole words from the start, and a last word that ends where the
// field ends (overlapping the one before it), so that no byte is left to
// check alone and fields of different lengths take much the same path.
bool needsQuotes(std::string_view field) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  if (field.size() < kWord) return std::any_of(field.begin(), field.end(), isCsvSpecial);
  const auto wordAt = [field](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, field.data() + at, kWord);
    return word;
  };
  bool found = holdsCsvSpecial(wordAt(field.size() - kWord));
  for (std::size_t at = 0; at + kWord < field.size(); at += kWord) {
    found |= holdsCsvSpecial(wordAt(at));
  }
  return found;
}

}  // namespace

void appendCsvField(std::string& out, std::string_view field) {
  if (!needsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void appendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  cp437::Utf8Decoder decoder;
  std::size_t sequenceStart = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    cp437::Utf8Step step = cp437::stepUtf8(decoder, byte);
    if (step == cp437::Utf8Step::kBrokenOff) {
      out += kReplacementCharacter;
      step = cp437::stepUtf8(decoder, byte);
      sequenceStart = at;
    }
    switch (step) {
      case cp437::Utf8Step::kMore:
        if (byte >= 0xC0) sequenceStart = at;
        break;
      case cp437::Utf8Step::kInvalid:
        out += kReplacementCharacter;
        break;
      case cp437::Utf8Step::kCharacter:
        if (byte >= 0x80) {
          out.append(bytes.substr(sequenceStart, at + 1 - sequenceStart));
        } else if (byte == '"' || byte == '\\') {
          out += '\\';
          out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0x0F];
        } else {
          out += static_cast<char>(byte);
        }
        break;
      case cp437::Utf8Step::kBrokenOff:
        break;  // taken care of above: the byte was fed again
    }
  }
  if (cp437::isOpen(decoder)) out += kReplacementCharacter;
  out += '"';
}

void appendJsonName(std::string& out, std::string_view name) {
  appendJsonString(out, name);
  out += ':';
}

void appendCsvPlaceAndCode(std::string& out, const Location& location) {
  out += ',';
  appendCsvField(out, placeOf(location));
  out += ',';
  appendCsvField(out, codeOf(location));
}

}  // namespace telgeo::placing
