// A North American telephone number as a person wrote it, in a call record,
// a contact list or a spreadsheet, reduced to the six-digit key of the data
// pair (area code and exchange) and, for a whole number, its line.  The rules, in the order they
// apply:
//   1. The number ends at the first '#', the first ';', or the first maximal
//      run of ASCII letters after a digit that is an extension word (x, ex,
//      ext, extn, extension or poste, in any case) or that follows a whole
//      number (below): "(mobile)", "cell".  After a whole number it also
//      ends at the first ',', '/' or ":::", which part the numbers in one
//      cell of a contact export, so that the first of them is read; and at
//      a '.' followed by one or more zeros and then only blanks, the ".0"
//      of a number column that pandas stored as floats.  Before a whole
//      number these bytes are punctuation (rule 5): "212/555-0100" and
//      "212.555.0100" are one number each, "212-555, 646-555-0100" is
//      sixteen digits, which rule 7 finds invalid, and "212555.0" seven.
//   2. Letters before the first digit are a label ("tel:", "Cell") and are
//      skipped; letters after it are vanity letters, each its keypad digit.
//   3. Full-width digits and the full-width plus count as their ASCII forms.
//   4. A '+' before the first digit announces a country code; a '+' after it
//      makes the number invalid.
//   5. Every other byte is skipped: blanks, punctuation (',', '/', ':' and
//      '.' where rule 1 did not end the number), and any byte past ASCII
//      (Unicode dashes and no-break spaces from spreadsheet exports).
//   6. Without a '+', the first three digits 011 (the call prefix for abroad)
//      are dropped and read as one.  After a '+' the digits must begin with
//      1, which is dropped; without one, eleven digits that begin with 1
//      lose the 1.
//   7. Ten digits are a whole number, six an area code and exchange alone;
//      any other count is invalid.
//   8. Area code and exchange must each begin with 2 to 9.
// Two invalid readings are told apart: an N11 service code written alone
// (211 to 911, no '+' or 011), and a '+' or 011 followed by a country code
// other than 1 (a number of another country).
// A whole number, for rule 1, is ten digits, or eleven that begin with 1, or
// 1 and ten digits after a '+' or 011.  The tel-geo-batch manual page gives
// the same rules with examples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace telgeo::placing {

// What an invalid number may still be.
enum class OtherNumber : std::uint8_t {
  kNone,
  kServiceCode,   // 211 to 911 alone
  kOtherCountry,  // '+' or 011, then a country code other than 1
};

// What a number reads as.  Its ten digits are key * 10000 + line.
struct NumberReading {
  static constexpr std::uint32_t kNotANumber = 0xFFFFFFFF;  // no key is that large
  static constexpr std::uint16_t kNoLine = 0xFFFF;          // six digits were given

  std::uint32_t key = kNotANumber;         // area code * 1000 + exchange
  std::uint16_t line = kNoLine;            // the last four digits, 0 to 9999
  OtherNumber other = OtherNumber::kNone;  // for an invalid number

  bool valid() const { return key != kNotANumber; }
  bool whole() const { return valid() && line != kNoLine; }
};

// The E.164 form of a whole number, "+1" and its ten digits: 12 bytes.
inline constexpr std::size_t kE164Length = 12;
// Writes it into `out`, which must hold kE164Length bytes.
void writeE164(const NumberReading& number, std::span<char, kE164Length> out);

// Reads a number as written.  One pass over the bytes, no allocation and no
// locale, so that a list of millions costs little more than reading it.
NumberReading readWrittenNumber(std::string_view written);

}  // namespace telgeo::placing
