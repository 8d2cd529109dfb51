#include "tools/phone_number.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace telgeo::tools {
namespace {

enum class ByteClass : std::uint8_t {
  kSkipped,  // blanks, punctuation, anything past ASCII
  kDigit,
  kLetter,   // ASCII only: a label before the first digit, a vanity letter or an extension after
  kPlus,
  kNumberEnd,  // '#' and ';' always start an extension
};

// A table instead of <cctype>: the locale must not change what a number is,
// and a table lookup per byte keeps a million numbers cheap.
constexpr std::array<ByteClass, 256> kClassOfByte = [] {
  std::array<ByteClass, 256> classes{};
  classes.fill(ByteClass::kSkipped);
  for (std::size_t c = '0'; c <= '9'; ++c) classes[c] = ByteClass::kDigit;
  for (std::size_t c = 'A'; c <= 'Z'; ++c) classes[c] = ByteClass::kLetter;
  for (std::size_t c = 'a'; c <= 'z'; ++c) classes[c] = ByteClass::kLetter;
  classes['+'] = ByteClass::kPlus;
  classes['#'] = ByteClass::kNumberEnd;
  classes[';'] = ByteClass::kNumberEnd;
  return classes;
}();

// The digit a digit byte stands for, and the keypad digit of a letter.
constexpr std::array<std::uint8_t, 256> kDigitOfByte = [] {
  std::array<std::uint8_t, 256> digits{};
  for (std::size_t c = '0'; c <= '9'; ++c) digits[c] = static_cast<std::uint8_t>(c - '0');
  constexpr std::string_view kKeypadOfLetter = "22233344455566677778889999";  // A to Z
  for (std::size_t letter = 0; letter < kKeypadOfLetter.size(); ++letter) {
    const auto keypad = static_cast<std::uint8_t>(kKeypadOfLetter[letter] - '0');
    digits['A' + letter] = keypad;
    digits['a' + letter] = keypad;
  }
  return digits;
}();

// A country code 1 and ten digits: a number with more is invalid whatever
// they are, so only their count matters past this.
constexpr std::size_t kMostDigitsKept = 11;
constexpr std::uint8_t kPlanCountryCode = 1;
constexpr std::size_t kWholeNumberDigits = 10;
constexpr std::size_t kKeyDigits = 6;
constexpr std::size_t kAreaCodeDigits = 3;

// Compared a letter at a time with the ASCII case bit set, since the words
// are all letters.
bool isExtensionWord(std::string_view letters) {
  constexpr std::array<std::string_view, 4> kExtensionWords = {"x", "ext", "extn", "extension"};
  for (std::string_view word : kExtensionWords) {
    if (word.size() != letters.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) {
      same = (static_cast<unsigned char>(letters[i]) | 0x20u) == static_cast<unsigned char>(word[i]);
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

std::uint32_t keyOfWrittenNumber(std::string_view written) {
  // One slot more than is kept: digits past the kept ones all land there.
  std::array<std::uint8_t, kMostDigitsKept + 1> digits{};
  std::size_t digitCount = 0;
  const auto addDigit = [&](std::uint8_t digit) {
    digits[std::min(digitCount, kMostDigitsKept)] = digit;
    ++digitCount;
  };
  bool countryCodeFollows = false;

  std::size_t end = written.size();
  for (std::size_t at = 0; at < end;) {
    const auto byte = static_cast<std::uint8_t>(written[at]);
    const ByteClass byteClass = kClassOfByte[byte];
    if (byteClass <= ByteClass::kDigit) {
      // Digits and skipped bytes alternate unpredictably, so they share one
      // path without a branch: a skipped byte writes a digit slot it does
      // not count.
      digits[std::min(digitCount, kMostDigitsKept)] = kDigitOfByte[byte];
      digitCount += byteClass == ByteClass::kDigit ? 1 : 0;
      ++at;
      continue;
    }
    switch (byteClass) {
      case ByteClass::kSkipped:
      case ByteClass::kDigit:
        break;
      case ByteClass::kPlus:
        if (digitCount > 0) return kNotANumber;
        countryCodeFollows = true;
        ++at;
        break;
      case ByteClass::kNumberEnd:
        end = at;
        break;
      case ByteClass::kLetter: {
        // A whole run decides: the x of "FAXS" is a vanity letter.
        std::size_t runEnd = at + 1;
        while (runEnd < end && kClassOfByte[static_cast<std::uint8_t>(written[runEnd])] ==
                                   ByteClass::kLetter) {
          ++runEnd;
        }
        if (digitCount > 0) {
          if (isExtensionWord(written.substr(at, runEnd - at))) {
            end = at;
            break;
          }
          for (std::size_t i = at; i < runEnd; ++i) {
            addDigit(kDigitOfByte[static_cast<std::uint8_t>(written[i])]);
          }
        }
        at = runEnd;
        break;
      }
    }
  }

  // Written as one choice, not nested tests: lists mix the layouts, and a
  // test whose answer changes from number to number costs more than the
  // arithmetic.
  const bool leadingOne = digitCount > 0 && digits[0] == kPlanCountryCode;
  if (countryCodeFollows && !leadingOne) return kNotANumber;
  const std::size_t first =
      countryCodeFollows || (digitCount == kMostDigitsKept && leadingOne) ? 1 : 0;
  const std::size_t count = digitCount - first;
  if (count != kWholeNumberDigits && count != kKeyDigits) return kNotANumber;
  if (digits[first] < 2 || digits[first + kAreaCodeDigits] < 2) return kNotANumber;
  std::uint32_t key = 0;
  for (std::size_t i = first; i < first + kKeyDigits; ++i) key = key * 10 + digits[i];
  return key;
}

}  // namespace telgeo::tools
