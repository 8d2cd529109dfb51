#include "tools/placing/written_number.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace telgeo::placing {
namespace {

// Full-width digits (U+FF10 to U+FF19) and the full-width plus (U+FF0B), as
// East Asian input methods type them, are EF BC 90 to EF BC 99 and EF BC 8B.
constexpr std::uint8_t kWideLeadByte = 0xEF;
constexpr std::uint8_t kWideSecondByte = 0xBC;
constexpr std::uint8_t kWideZeroLastByte = 0x90;
constexpr std::uint8_t kWidePlusLastByte = 0x8B;
constexpr std::size_t kWideLength = 3;

// Skipped bytes and digits come first, in this order: the scan takes both on
// one path with a single comparison (byteClass <= kDigit).
enum class ByteClass : std::uint8_t {
  kSkipped,  // blanks, punctuation, anything past ASCII
  kDigit,
  kLetter,  // ASCII only: a label before the first digit, a vanity letter or an extension after
  kPlus,
  // '#' and ';', which always start an extension, and ',', '/', ':' and '.',
  // which end a whole number at times (endsTheNumber).  One class for all:
  // with more, the compiler makes the switch below a jump table, whose
  // mispredictions cost a list of numbers more than this class's one test.
  kMayEndTheNumber,
  kWideLead,  // the first byte of a full-width digit or plus, or of another character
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
  for (char c : {'#', ';', ',', '/', ':', '.'}) {
    classes[static_cast<unsigned char>(c)] = ByteClass::kMayEndTheNumber;
  }
  classes[kWideLeadByte] = ByteClass::kWideLead;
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

// The call prefix 011, the country code 1 and ten digits: a number with more
// is invalid whatever they are, so only their count matters past this.
constexpr std::size_t kMostDigitsKept = 14;
constexpr std::uint8_t kPlanCountryCode = 1;
constexpr std::array<std::uint8_t, 3> kInternationalPrefix = {0, 1, 1};
constexpr std::size_t kWholeNumberDigits = 10;
constexpr std::size_t kKeyDigits = 6;
constexpr std::size_t kAreaCodeDigits = 3;
constexpr std::size_t kServiceCodeDigits = 3;
constexpr std::string_view kCellSeparator = ":::";

// Compared a letter at a time with the ASCII case bit set, since the words
// are all letters.
bool isExtensionWord(std::string_view letters) {
  constexpr std::array<std::string_view, 6> kExtensionWords = {
      "x", "ex", "ext", "extn", "extension", "poste"};
  for (std::string_view word : kExtensionWords) {
    if (word.size() != letters.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) {
      same =
          (static_cast<unsigned char>(letters[i]) | 0x20u) == static_cast<unsigned char>(word[i]);
    }
    if (same) return true;
  }
  return false;
}

// Where the digits of a number begin once its country code is dealt with, and
// whether one was announced: by a '+', or by the call prefix 011 as the first
// three digits, which reads as a '+' and is dropped.  Only the first
// min(count, kMostDigitsKept + 1) digits are in `digits`.
struct CountryPrefix {
  bool countryCodeFollows;
  std::size_t first;
};

CountryPrefix countryPrefixOf(std::span<const std::uint8_t> digits, std::size_t count,
                              bool plusSeen) {
  if (!plusSeen && count >= kInternationalPrefix.size() &&
      std::equal(kInternationalPrefix.begin(), kInternationalPrefix.end(), digits.begin())) {
    return {true, kInternationalPrefix.size()};
  }
  return {plusSeen, 0};
}

// Whether the digits so far are a whole number of the plan: ten digits, or
// eleven with the leading 1, or the 1 and ten digits after a country-code
// announcement.  Letters after a whole number are a label, not vanity letters.
bool isWholeNumber(std::span<const std::uint8_t> digits, std::size_t count, bool plusSeen) {
  const CountryPrefix prefix = countryPrefixOf(digits, count, plusSeen);
  const std::size_t significant = count - prefix.first;
  if (prefix.countryCodeFollows) {
    return significant == kWholeNumberDigits + 1 && digits[prefix.first] == kPlanCountryCode;
  }
  return significant == kWholeNumberDigits ||
         (significant == kWholeNumberDigits + 1 && digits[0] == kPlanCountryCode);
}

// pandas stores a number column with an empty cell as floats, and its CSV
// then holds "2125550100.0": a point, zeros, and nothing more but blanks.
bool isZeroFraction(std::string_view afterPoint) {
  const std::size_t zeros = std::min(afterPoint.find_first_not_of('0'), afterPoint.size());
  return zeros > 0 && afterPoint.find_first_not_of(" \t\r\n", zeros) == std::string_view::npos;
}

// Whether the byte at `at`, of the class kMayEndTheNumber, ends the number.
// Contact exports part the numbers of one cell with ',', '/' or ":::", but
// people write "212/555-0100" and "212.555.0100" too: before a whole number
// these are punctuation.
bool endsTheNumber(std::string_view written, std::size_t at, std::span<const std::uint8_t> digits,
                   std::size_t count, bool plusSeen) {
  const char byte = written[at];
  if (byte == '#' || byte == ';') return true;
  // The common case, a dot or slash between the digits of "212.555.0100",
  // decided before any of the tests below.
  if (count < kWholeNumberDigits) return false;
  switch (byte) {
    case '.':
      return isWholeNumber(digits, count, plusSeen) && isZeroFraction(written.substr(at + 1));
    case ':':
      return written.substr(at, kCellSeparator.size()) == kCellSeparator &&
             isWholeNumber(digits, count, plusSeen);
    default:  // ',' and '/'
      return isWholeNumber(digits, count, plusSeen);
  }
}

}  // namespace

// The reading is a plain pair of numbers, not a std::optional: GCC returns
// an optional by way of memory, at a cost per call that a million calls
// notice.
NumberReading readWrittenNumber(std::string_view written) {
  constexpr NumberReading kInvalid;
  // One slot more than is kept: digits past the kept ones all land there.
  std::array<std::uint8_t, kMostDigitsKept + 1> digits{};
  std::size_t digitCount = 0;
  const auto addDigit = [&](std::uint8_t digit) {
    digits[std::min(digitCount, kMostDigitsKept)] = digit;
    ++digitCount;
  };
  bool plusSeen = false;

  std::size_t end = written.size();
  for (std::size_t at = 0; at < end;) {
    const auto byte = static_cast<std::uint8_t>(written[at]);
    const ByteClass byteClass = kClassOfByte[byte];
    static_assert(ByteClass::kSkipped < ByteClass::kDigit &&
                  ByteClass::kDigit < ByteClass::kLetter);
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
        if (digitCount > 0) return kInvalid;
        plusSeen = true;
        ++at;
        break;
      case ByteClass::kWideLead: {
        const bool wide = end - at >= kWideLength &&
                          static_cast<std::uint8_t>(written[at + 1]) == kWideSecondByte;
        const auto last = wide ? static_cast<std::uint8_t>(written[at + 2]) : 0;
        if (wide && last >= kWideZeroLastByte && last < kWideZeroLastByte + 10) {
          addDigit(static_cast<std::uint8_t>(last - kWideZeroLastByte));
          at += kWideLength;
        } else if (wide && last == kWidePlusLastByte) {
          if (digitCount > 0) return kInvalid;
          plusSeen = true;
          at += kWideLength;
        } else {
          ++at;  // some other character: its bytes are all skipped
        }
        break;
      }
      case ByteClass::kMayEndTheNumber:
        if (endsTheNumber(written, at, digits, digitCount, plusSeen)) {
          end = at;
        } else {
          ++at;
        }
        break;
      case ByteClass::kLetter: {
        // A whole run decides: the x of "FAXS" is a vanity letter.
        std::size_t runEnd = at + 1;
        while (runEnd < end &&
               kClassOfByte[static_cast<std::uint8_t>(written[runEnd])] == ByteClass::kLetter) {
          ++runEnd;
        }
        if (digitCount > 0) {
          if (isExtensionWord(written.substr(at, runEnd - at)) ||
              isWholeNumber(digits, digitCount, plusSeen)) {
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
  const CountryPrefix prefix = countryPrefixOf(digits, digitCount, plusSeen);
  const bool leadingOne = digitCount > prefix.first && digits[prefix.first] == kPlanCountryCode;
  if (prefix.countryCodeFollows && !leadingOne) {
    // No country code begins with 0.
    const bool otherCountry = digitCount > prefix.first && digits[prefix.first] != 0;
    return otherCountry ? NumberReading{.other = OtherNumber::kOtherCountry} : kInvalid;
  }
  if (digitCount == kServiceCodeDigits && !prefix.countryCodeFollows && digits[0] >= 2 &&
      digits[1] == 1 && digits[2] == 1) {
    return NumberReading{.other = OtherNumber::kServiceCode};
  }
  const std::size_t first =
      prefix.first +
      (prefix.countryCodeFollows || (digitCount == kWholeNumberDigits + 1 && leadingOne) ? 1 : 0);
  const std::size_t count = digitCount - first;
  if (count != kWholeNumberDigits && count != kKeyDigits) return kInvalid;
  if (digits[first] < 2 || digits[first + kAreaCodeDigits] < 2) return kInvalid;
  NumberReading reading;
  reading.key = 0;
  for (std::size_t i = first; i < first + kKeyDigits; ++i)
    reading.key = reading.key * 10 + digits[i];
  if (count == kWholeNumberDigits) {
    reading.line = 0;
    for (std::size_t i = first + kKeyDigits; i < first + kWholeNumberDigits; ++i) {
      reading.line = static_cast<std::uint16_t>(reading.line * 10 + digits[i]);
    }
  }
  return reading;
}

void writeE164(const NumberReading& number, std::span<char, kE164Length> out) {
  // Two digits at a time from a table: a list writes one of these a row.
  static constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  const auto putPair = [&](std::size_t at, std::uint32_t value) {
    out[at] = kDigitPairs[2 * value];
    out[at + 1] = kDigitPairs[2 * value + 1];
  };
  out[0] = '+';
  out[1] = '1';
  putPair(2, number.key / 10000);
  putPair(4, number.key / 100 % 100);
  putPair(6, number.key % 100);
  putPair(8, number.line / 100u);
  putPair(10, number.line % 100u);
}

}  // namespace telgeo::placing
