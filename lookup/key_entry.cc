/*
 * Builds the three-byte search key from typed or command-line text. The text is gathered into at
 * most twelve characters and checked for six digits; its first six digits are copied out, and each
 * pair is packed into one byte. Too short a text, or too few digits, ends the run before the key
 * is touched.
 */
#include "lookup/key_entry.h"

#include <cstdint>

#include "format/data_format.h"
#include "runtime/command_line.h"
#include "runtime/console.h"

namespace telgeo {
namespace {

constexpr std::uint16_t kKeyEntrySegment = 0x0011;
constexpr CheckSite kCountSite{kKeyEntrySegment, 0x0010};
constexpr CheckSite kWalkSite{kKeyEntrySegment, 0x0020};
constexpr CheckSite kFirstDigitSite{kKeyEntrySegment, 0x0030};
constexpr CheckSite kSecondDigitSite{kKeyEntrySegment, 0x0040};
constexpr CheckSite kPairSite{kKeyEntrySegment, 0x0050};

// Input past the twelfth character is lost before any digit is looked at.
constexpr int kInputLength = 12;
using InputText = ShortString<kInputLength>;

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

void gatherByDialogue(InputText& inputText) {
  writeLineEnd();
  writeText(" ENTER AREA CODE ==> ");
  flushConsole();
  readLine(inputText);
  // An answer of fewer than six characters cannot be a whole key, so the extension is asked for
  // and joined on.
  if (inputText.length < format::kKeyDigits) {
    writeText(" ENTER EXTENSION ==> ");
    flushConsole();
    InputText extension;
    readLine(extension);
    assign(inputText, concat(inputText, extension));
  }
}

void gatherFromArguments(InputText& inputText) {
  assign(inputText, paramStr(1));
  if (paramCount() >= 2) assign(inputText, concat(inputText, paramStr(2)));
}

[[noreturn]] void reportTooFewDigits(const InputText& inputText) {
  writeLineEnd();
  writeText(" 6 DIGITS OF INPUT DATA REQUIRED ==>");
  writeString(inputText);
  writeText("<==");
  writeLineEnd();
  endProgram(0);
}

}  // namespace

void readPhoneKey(PhoneKey& key) {
  InputText inputText;
  if (paramCount() < 1) {
    gatherByDialogue(inputText);
  } else {
    gatherFromArguments(inputText);
  }

  const std::int16_t textLength = inputText.length;
  // Text shorter than six characters cannot hold six digits, so it is stopped before any counting.
  if (textLength < format::kKeyDigits) reportTooFewDigits(inputText);

  std::int16_t digitCount = 0;
  for (std::int16_t position = 1; position <= textLength; ++position) {
    if (isDigit(charAt(inputText, position, kCountSite))) ++digitCount;
  }
  if (digitCount < format::kKeyDigits) reportTooFewDigits(inputText);

  ShortString<kInputLength> digits;
  std::int16_t position = 1;
  bool done = false;
  // The count above guarantees six digits, so the walk always leaves with exactly six. "(617)
  // 253-1000", cut to "(617) 253-10", gives 617253.
  while (!done) {
    const std::uint8_t c = charAt(inputText, position, kWalkSite);
    if (isDigit(c)) appendChar(digits, c);
    ++position;
    done = position > textLength || digits.length == format::kKeyDigits;
  }

  // The key is emptied first so the three appends build it from length zero; pair 2 of 617253 is
  // the digits 7 and 2, packed as 7*16+2, or 0x72.
  key = PhoneKey{};
  for (int pair = 1; pair <= format::kKeySize; ++pair) {
    const int high = charAt(digits, 2 * pair - 1, kFirstDigitSite) - '0';
    const int low = charAt(digits, 2 * pair, kSecondDigitSite) - '0';
    checkRange(high * 16 + low, 0, 255, kPairSite);
    appendChar(key, format::packDigitPair(high, low));
  }
}

}  // namespace telgeo
