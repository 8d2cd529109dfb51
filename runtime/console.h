// The console: standard input and output as the PC's colour text screen and
// keyboard.  Output is code page 437 text in a colour attribute; every byte is
// drawn as its glyph in UTF-8 except bell, backspace, line feed and carriage
// return, which act, so nothing from a data file or an argument can reach the
// terminal as a control sequence.  Colour is shown only on a terminal.
//
// Output collects in one fixed buffer and goes out when the buffer is full,
// before every read of input, and at the end.  A failed read or write stops
// the run (run-time error); the break key (SIGINT), once noticed at a read or
// a write, ends it with "^C", a line end and status 255.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/short_string.h"

namespace telgeo {

// Binds the console to standard input and output and arms the break key.
void openConsole();

// The attribute byte of the PC text screen: bits 0-3 the foreground colour,
// 4-6 the background, 7 blink.  The console's starts as 0x07, light grey on
// black.

// `attribute` with bits 4-6 replaced by `colour`'s low three bits.
constexpr std::uint8_t withBackground(std::uint8_t attribute, int colour) {
  return static_cast<std::uint8_t>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

// `attribute` with bits 0-3 and 7 replaced by `colour`: its low four bits,
// and blink when any of its bits 4-7 is set.
constexpr std::uint8_t withForeground(std::uint8_t attribute, int colour) {
  const int blink = (colour & 0xF0) ? 0x80 : 0;
  return static_cast<std::uint8_t>((attribute & 0x70) | (colour & 0x0F) | blink);
}

// Set the console's attribute as the two functions above say.
void setTextBackground(int colour);
void setTextColour(int colour);

void writeChar(std::uint8_t c);
void writeBytes(std::span<const std::uint8_t> text);
void writeText(std::string_view text);  // a plain ASCII literal
void writeLineEnd();                    // CR LF

template <int N>
void writeString(const ShortString<N>& s) {
  writeBytes(textOf(s));
}

// Reads one line: keeps its first `capacity` characters (of the code page),
// drops the rest of the line and its end.  Input is UTF-8; a character the
// code page lacks, or an invalid byte, becomes '?'.  Off a terminal the line
// is echoed, so that a transcript reads like the screen.
void readLine(std::span<std::uint8_t> chars, std::uint8_t& length);

template <int N>
void readLine(ShortString<N>& into) {
  readLine(into.chars, into.length);
  std::fill(into.chars.begin() + into.length, into.chars.end(), 0);
}

// Writes out what is buffered.
void flushConsole();

// Flushes, puts the terminal's colours and modes back and closes the
// console.  Safe to call more than once, and after a failed write.
void closeConsole();

// The bytes the console sends for one byte of text, not counting colour: its
// glyph in UTF-8, or the byte itself for 7, 8, 10 and 13.  Returns the count.
inline constexpr int kMaxDrawnBytes = 3;
int drawByte(std::uint8_t byte, std::span<char, kMaxDrawnBytes> out);

// The ANSI sequence that shows `attribute`, as "\x1b[0;FG;BGm" with ";5"
// before the "m" for blink.  Returns its length.
inline constexpr int kMaxColourSequence = 16;
int colourSequence(std::uint8_t attribute, std::span<char, kMaxColourSequence> out);

}  // namespace telgeo
