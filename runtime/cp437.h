// Code page 437: the PC's single-byte character set, in which the program,
// its data files and its console all speak.  The console draws every byte as
// its glyph in UTF-8; input and arguments arrive as UTF-8 and are turned back
// into code page bytes here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace telgeo::cp437 {

// The Unicode code point of each byte's glyph.  Bytes 0 to 31 and 127 are the
// PC's screen glyphs (1 is ☺, 27 is ←, 127 is ⌂); byte 0 is drawn as a blank.
extern const std::array<std::uint16_t, 256> kGlyphs;

// The byte whose glyph is `codePoint`, or -1 when the code page lacks it.
// Code points 0 to 127 map to themselves.
int byteForCodePoint(std::uint32_t codePoint);

// The character the code page uses for anything it cannot represent.
inline constexpr std::uint8_t kReplacement = '?';

// Writes the UTF-8 form of `codePoint` (at most U+FFFF, as every glyph is)
// into `out` and returns its length, 1 to 3.
int encodeUtf8(std::uint32_t codePoint, std::span<char, 3> out);

// Decodes UTF-8 a byte at a time, strictly: the shortest form only, no
// surrogates, nothing past U+10FFFF.  The one decoder of the programs: the
// console and the command line replace what it refuses with '?', the tools
// refuse the text.
struct Utf8Decoder {
  std::uint32_t codePoint = 0;
  std::uint32_t smallest = 0;  // below this the sequence is overlong
  int remaining = 0;           // continuation bytes still expected
};

enum class Utf8Step {
  kMore,       // the byte belongs to a sequence that is not complete yet
  kCharacter,  // a character is complete: the decoder's codePoint
  kInvalid,    // the byte is not UTF-8, or completes a sequence that is not
  kBrokenOff,  // the byte cut an open sequence short; it has not been taken
};

Utf8Step stepUtf8(Utf8Decoder& decoder, std::uint8_t byte);

// Whether the input ended inside a sequence.
constexpr bool isOpen(const Utf8Decoder& decoder) { return decoder.remaining > 0; }

// Decoding into code page bytes.  An invalid or unfinished sequence, and a
// character the code page lacks, become '?'.  At most two bytes come out of
// one input byte: a '?' for a sequence that the byte breaks off, then the
// byte's own character.
using DecodedBytes = std::array<std::uint8_t, 2>;

// Feeds one byte; returns how many bytes of `out` it produced (0 to 2).
int feedUtf8(Utf8Decoder& decoder, std::uint8_t byte, DecodedBytes& out);

// Ends the input; returns 1 and a '?' in `out` if a sequence was left open.
int finishUtf8(Utf8Decoder& decoder, DecodedBytes& out);

}  // namespace telgeo::cp437
