/*
 * Tests the code page 437 layer. drawByte turns a stored byte into the UTF-8 text written for it,
 * and byteForCodePoint maps a glyph back to its byte. feedUtf8 and finishUtf8 decode typed UTF-8
 * one byte at a time into page bytes, with "?" for anything that cannot be stored.
 */
#include "runtime/cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/console.h"

namespace telgeo {
namespace {

std::string drawn(std::uint8_t byte) {
  std::array<char, kMaxDrawnBytes> out{};
  return std::string(out.data(), static_cast<std::size_t>(drawByte(byte, out)));
}

// The decoder keeps state between bytes, so each fed byte may yield no bytes or several.
// finishUtf8 flushes a sequence cut short by the end of input, so "12\xE2\x89" ends as "12?".
std::string decode(const std::string& utf8) {
  cp437::Utf8Decoder decoder;
  cp437::DecodedBytes out{};
  std::string bytes;
  for (char c : utf8) {
    const int n = cp437::feedUtf8(decoder, static_cast<std::uint8_t>(c), out);
    bytes.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
  }
  const int n = cp437::finishUtf8(decoder, out);
  bytes.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
  return bytes;
}

TEST(Cp437, DrawsEveryByteAsItsGlyphOrActsOnIt) {
  struct Case {
    int byte;
    std::string shown;
  };
  // Bytes 7, 8, 10 and 13 are written as their controls. Byte 0 is drawn as a blank and 255 as a
  // no-break space, and the other controls appear as glyphs.
  const Case cases[] = {
      {0, " "},
      {1, "☺"},
      {7, "\a"},
      {8, "\b"},
      {9, "○"},
      {10, "\n"},
      {13, "\r"},
      {27, "←"},
      {32, " "},
      {65, "A"},
      {126, "~"},
      {127, "⌂"},
      {130, "é"},
      {155, "¢"},
      {201, "╔"},
      {240, "≡"},
      {241, "±"},
      {255, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drawn(static_cast<std::uint8_t>(c.byte)), c.shown) << "byte " << c.byte;
  }
}

// Apart from the four acted-on bytes, no byte may yield a control character, so a stored escape
// can never reach the terminal.
TEST(Cp437, NoByteIsDrawnAsAnEscapeOrOtherControl) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 7 || byte == 8 || byte == 10 || byte == 13) continue;
    for (char c : drawn(static_cast<std::uint8_t>(byte))) {
      const auto u = static_cast<unsigned char>(c);
      EXPECT_FALSE(u < 32 || u == 127) << "byte " << byte;
    }
  }
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int byte = 1; byte < 256; ++byte) {
    if (byte < 32 || byte == 127) continue;  // ASCII controls read as themselves
    EXPECT_EQ(cp437::byteForCodePoint(cp437::kGlyphs[byte]), byte);
  }
  EXPECT_EQ(cp437::byteForCodePoint(0x263A), 1) << "a typed ☺ is the PC's byte 1";
  EXPECT_EQ(cp437::byteForCodePoint(0x20AC), -1) << "no euro sign in code page 437";
}

TEST(Cp437, DecodesUtf8AndReplacesWhatItCannotStore) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string bytes;
  };
  // Invalid sequences are replaced differently: the two-byte overlong form gives one "?" per byte,
  // while the invalid three- and four-byte forms each give a single "?".
  const Case cases[] = {
      {"ascii", "212 555", "212 555"},
      {"accented",
       "Montr\xC3\xA9"
       "al",
       "Montr\x82"
       "al"},
      {"three-byte glyph", "\xE2\x89\xA1", "\xF0"},
      {"not in the code page",
       "\xE2\x82\xAC"
       "1",
       "?1"},
      {"stray continuation",
       "\x80"
       "1",
       "?1"},
      {"broken sequence",
       "\xC3"
       "1",
       "?1"},
      {"overlong", "\xC0\xAF", "??"},
      {"overlong three bytes", "\xE0\x80\xAF", "?"},
      {"surrogate", "\xED\xA0\x80", "?"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "?"},
      {"cut at the end", "12\xE2\x89", "12?"},
      {"four-byte character", "\xF0\x9F\x93\x9E", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.utf8), c.bytes) << c.name;
}

}  // namespace
}  // namespace telgeo
