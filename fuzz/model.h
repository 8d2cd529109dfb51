// What a lookup run must do, worked out a second time from the documented
// rules (lookup/*.h, runtime/command_line.h, runtime/console.h,
// format/data_format.h) with none of the lookup's own code, so that the fuzz
// targets compare two answers instead of only watching for crashes.  Only the
// code page table is shared: it is data, tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"

namespace telgeo::fuzz {

inline constexpr std::string_view kNotFoundLines = "\r\n Not Found in Index File \r\n";
inline constexpr std::string_view kTooFewDigitsStart = "\r\n 6 DIGITS OF INPUT DATA REQUIRED ==>";
inline constexpr std::string_view kTooFewDigitsEnd = "<==\r\n";
inline constexpr std::string_view kLocationStart = "\r\n Location = ";
inline constexpr std::string_view kLocationEnd = "\r\n\r\n";

// Appends the UTF-8 form of `cp`, any code point.
void appendUtf8(std::string& out, std::uint32_t cp);

// How the console sends code page bytes: each as its glyph in UTF-8, but
// bell, backspace, line feed and carriage return as themselves.
std::string drawn(std::string_view cp437Bytes);

// UTF-8 into code page bytes: one '?' for each invalid or broken-off
// sequence, and for each character the code page lacks.
std::string fromUtf8(std::string_view utf8);

// A found location as the display writes it, before drawing: when characters
// 9 to 12 are all non-blank, a blank between characters 10 and 11.
std::string shownLocation(const std::string& text);

struct KeyEntry {
  std::string transcript;  // what the dialogue wrote: prompts and echoed answers
  std::string text;        // the input, code page 437, at most 12 characters
  bool whole = false;      // six digits were found
  std::array<std::uint8_t, 3> key{};
};

KeyEntry expectKeyEntry(const std::vector<std::string>& args, std::string_view input);

struct Expected {
  int status = 0;
  // The whole output when status is 0; otherwise what comes before
  // "Runtime error NNN at SSSS:OOOO.\r\n" (the check site is not modelled).
  std::string output;
};

Expected expectRun(const RunRequest& request);

bool matches(const Expected& expected, const Outcome& actual);
std::string describe(const Expected& expected);

// The plain shape of an outcome, whatever the files held: a status the
// lookup can end with, and output that is one of its endings after
// `transcript`.  Aborts through reportMismatch otherwise.
void checkShape(const RunRequest& request, const Outcome& actual, std::string_view transcript);

// Checks shape, then the model's exact answer; aborts on any difference.
void checkRun(const RunRequest& request, const Outcome& actual);

}  // namespace telgeo::fuzz
