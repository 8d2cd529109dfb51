// The written number's rules over arbitrary bytes (the whole input is one
// number).  The key must be what a second reading of the rules works out, by
// characters and tokens instead of a byte-at-a-time scan, and must keep the rules' plain
// consequences: a key's area code and exchange begin with 2 to 9; the case
// of the letters does not matter; cutting off the extension, the numbers
// after the first or a float's ".0", or adding an extension after the
// number, changes nothing; nor does a blank, punctuation or a byte past
// ASCII put in anywhere but inside a run of letters or colons, after a
// float's ".0", or where it ends a whole number.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "tools/placing/written_number.h"

namespace telgeo::fuzz {
namespace {

using Key = std::optional<std::uint32_t>;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// One character as the rules see it: an ASCII byte, or a full-width digit or
// plus (three bytes) in its ASCII form.  Any other byte stands alone.
struct Unit {
  std::size_t offset;
  std::size_t length;
  char seen;
};

std::vector<Unit> unitsOf(std::string_view text) {
  std::vector<Unit> units;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, 2) == "\xEF\xBC" && at + 2 < text.size()) {
      const auto last = static_cast<unsigned char>(text[at + 2]);
      if (last >= 0x90 && last <= 0x99) {
        units.push_back({at, 3, static_cast<char>('0' + (last - 0x90))});
        at += 3;
        continue;
      }
      if (last == 0x8B) {
        units.push_back({at, 3, '+'});
        at += 3;
        continue;
      }
    }
    units.push_back({at, 1, text[at]});
    ++at;
  }
  return units;
}

// A run of letters, a run of digits, or any other single unit; `seen` is
// what the rules read, `offset` where it begins in the written bytes.
struct Token {
  std::size_t offset;
  std::string seen;
};

std::vector<Token> tokens(std::string_view text) {
  const std::vector<Unit> units = unitsOf(text);
  std::vector<Token> out;
  for (std::size_t at = 0; at < units.size();) {
    Token token{units[at].offset, std::string(1, units[at].seen)};
    std::size_t next = at + 1;
    const auto sameKind = [&](char c) {
      return isAsciiLetter(token.seen[0]) ? isAsciiLetter(c)
                                          : isAsciiDigit(token.seen[0]) && isAsciiDigit(c);
    };
    while (next < units.size() && sameKind(units[next].seen)) token.seen += units[next++].seen;
    out.push_back(std::move(token));
    at = next;
  }
  return out;
}

std::string lowered(std::string_view letters) {
  std::string out(letters);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

char keypadDigit(char letter) {
  static const std::string_view kKeypad[] = {
      "abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};
  const char lower = lowered(std::string_view(&letter, 1))[0];
  for (int k = 0; k < 8; ++k) {
    if (kKeypad[k].find(lower) != std::string_view::npos) return static_cast<char>('2' + k);
  }
  std::abort();  // not a letter: the model itself is wrong
}

// The digits with the call prefix 011 read as a '+' and dropped.
void dropCallPrefix(std::string& digits, bool& plus) {
  if (!plus && digits.starts_with("011")) {
    digits.erase(0, 3);
    plus = true;
  }
}

bool wholeNumber(std::string digits, bool plus) {
  dropCallPrefix(digits, plus);
  if (plus) return digits.size() == 11 && digits[0] == '1';
  return digits.size() == 10 || (digits.size() == 11 && digits[0] == '1');
}

// The digits read so far, with the letters after the first as keypad digits.
struct DigitsRead {
  std::string digits;
  bool plus = false;
  bool plusAfterADigit = false;
};

void addToken(DigitsRead& read, const Token& token) {
  if (isAsciiDigit(token.seen[0])) {
    read.digits += token.seen;
  } else if (isAsciiLetter(token.seen[0])) {
    if (!read.digits.empty()) {
      for (char letter : token.seen) read.digits += keypadDigit(letter);
    }
  } else if (token.seen == "+") {
    if (!read.digits.empty()) read.plusAfterADigit = true;
    read.plus = true;
  }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What follows the '.' of a float's ".0": one or more zeros, then blanks only.
bool zerosThenBlanks(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == '0') ++at;
  if (at == 0) return false;
  for (; at < text.size(); ++at) {
    if (!isBlank(text[at])) return false;
  }
  return true;
}

// Whether, once the digits are whole, this token ends the number: a ',' or
// '/', the first colon of ":::", or a '.' that only zeros and blanks follow.
bool endsAWholeNumber(std::string_view written, const std::vector<Token>& all, std::size_t at) {
  const std::string& seen = all[at].seen;
  if (seen == "," || seen == "/") return true;
  if (seen == ":") {
    return at + 2 < all.size() && all[at + 1].seen == ":" && all[at + 2].seen == ":";
  }
  return seen == "." && zerosThenBlanks(written.substr(all[at].offset + 1));
}

struct ModelReading {
  Key key;
  std::uint16_t line = placing::NumberReading::kNoLine;  // of a whole number
  std::size_t numberLength = 0;      // bytes before the extension, or all of them
  bool digitInNumber = false;        // a digit before the extension
  bool endedByAFloatsZeros = false;  // at the '.' of "2125550100.0"
};

ModelReading modelKey(std::string_view written) {
  ModelReading reading;
  reading.numberLength = written.size();
  DigitsRead read;
  const std::vector<Token> all = tokens(written);
  for (std::size_t at = 0; at < all.size(); ++at) {
    const Token& token = all[at];
    const std::string word = lowered(token.seen);
    const bool extensionWord = word == "x" || word == "ex" || word == "ext" || word == "extn" ||
                               word == "extension" || word == "poste";
    const bool letters = isAsciiLetter(token.seen[0]);
    const bool whole = wholeNumber(read.digits, read.plus);
    if (token.seen == "#" || token.seen == ";" ||
        (letters && reading.digitInNumber && (extensionWord || whole)) ||
        (whole && endsAWholeNumber(written, all, at))) {
      reading.numberLength = token.offset;
      reading.endedByAFloatsZeros = token.seen == ".";
      break;
    }
    reading.digitInNumber = reading.digitInNumber || isAsciiDigit(token.seen[0]);
    addToken(read, token);
  }
  if (read.plusAfterADigit) return reading;
  std::string digits = std::move(read.digits);
  bool plus = read.plus;
  dropCallPrefix(digits, plus);
  if (plus) {
    if (digits.empty() || digits[0] != '1') return reading;
    digits.erase(0, 1);
  } else if (digits.size() == 11 && digits[0] == '1') {
    digits.erase(0, 1);
  }
  if (digits.size() != 10 && digits.size() != 6) return reading;
  if (digits[0] < '2' || digits[3] < '2') return reading;
  reading.key = static_cast<std::uint32_t>(std::stoul(digits.substr(0, 6)));
  if (digits.size() == 10) reading.line = static_cast<std::uint16_t>(std::stoul(digits.substr(6)));
  return reading;
}

Key keyOf(std::string_view written) {
  const placing::NumberReading reading = placing::readWrittenNumber(written);
  return reading.valid() ? Key{reading.key} : Key{};
}

std::string shown(const Key& key) { return key ? std::to_string(*key) : std::string("invalid"); }

[[noreturn]] void fault(const char* what, std::string_view written, const Key& key,
                        const std::string& more = {}) {
  std::fprintf(stderr,
               "\n==== tel-geo fuzz finding: %s\n  written = \"%s\"\n  key     = %s\n%s",
               what,
               escaped(written).c_str(),
               shown(key).c_str(),
               more.c_str());
  std::abort();
}

void expectSame(const char* what, std::string_view written, const Key& key,
                const std::string& variant) {
  const Key variantKey = keyOf(variant);
  if (variantKey != key) {
    fault(what,
          written,
          key,
          "  variant = \"" + escaped(variant) + "\"\n  its key = " + shown(variantKey) + "\n");
  }
}

// Bytes the rules skip wherever they stand, one of each kind, but for '/'
// and '.', which may end a whole number.
constexpr std::string_view kSkippedBytes("- .(\xA0\0\t/", 8);

// Whether the digits before `at` are a whole number, for a gap inside the
// number that splits no run of letters or full-width character.
bool wholeBefore(std::string_view written, std::size_t at) {
  DigitsRead read;
  for (const Token& token : tokens(written.substr(0, at))) addToken(read, token);
  return wholeNumber(read.digits, read.plus);
}

void checkSkippedBytesChangeNothing(std::string_view written, const ModelReading& model,
                                    const Key& key) {
  // Numbers are short: every gap of a short input, a spread of a long one.
  const std::size_t gaps = written.size() + 1;
  const std::size_t step = gaps <= 64 ? 1 : gaps / 16;
  for (std::size_t at = 0, n = 0; at < gaps; at += step, ++n) {
    const auto both = [&](bool (*is)(char)) {
      return at > 0 && at < written.size() && is(written[at - 1]) && is(written[at]);
    };
    if (both(isAsciiLetter)) {
      continue;  // it would split the run of letters, which may be an extension word
    }
    if (both([](char c) { return c == ':'; })) {
      continue;  // it would split what may be the ":::" between two numbers
    }
    const auto wideLeadAt = [&](std::size_t i) {
      return i < written.size() && written[i] == '\xEF';
    };
    if ((at >= 1 && wideLeadAt(at - 1)) || (at >= 2 && wideLeadAt(at - 2))) {
      continue;  // it would split what may be a full-width digit or plus
    }
    if (model.endedByAFloatsZeros && at > model.numberLength) {
      continue;  // after the ".0" of a float only blanks may stand
    }
    const char skipped = kSkippedBytes[n % kSkippedBytes.size()];
    if (at <= model.numberLength && wholeBefore(written, at) &&
        (skipped == '/' || (skipped == '.' && zerosThenBlanks(written.substr(at))))) {
      continue;  // after a whole number it ends it, as it should
    }
    std::string variant(written.substr(0, at));
    variant += skipped;
    variant += written.substr(at);
    expectSame("a skipped byte put in changed the outcome", written, key, variant);
  }
}

}  // namespace
}  // namespace telgeo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo::fuzz;
  const std::string_view written(reinterpret_cast<const char*>(data), size);
  const telgeo::placing::NumberReading reading = telgeo::placing::readWrittenNumber(written);
  const Key key = reading.valid() ? Key{reading.key} : Key{};

  const ModelReading model = modelKey(written);
  if (key != model.key) {
    fault("not the key that the rules give",
          written,
          key,
          "  the rules give " + shown(model.key) + "\n");
  }
  if (reading.line != model.line) {
    fault("not the line that the rules give",
          written,
          key,
          "  line " + std::to_string(reading.line) + ", the rules give " +
              std::to_string(model.line) + "\n");
  }

  if (key) {
    const std::uint32_t areaCode = *key / 1000;
    const std::uint32_t exchange = *key % 1000;
    if (areaCode < 200 || areaCode > 999 || exchange < 200) {
      fault("a key whose area code or exchange begins with 0 or 1", written, key);
    }
  }

  std::string swapped(written);
  for (char& c : swapped) {
    if (isAsciiLetter(c)) c = static_cast<char>(c ^ 0x20);
  }
  expectSame("the case of the letters changed the outcome", written, key, swapped);

  if (model.numberLength < written.size()) {
    // Unless the cut leaves a float's ".0" last, which only then is one.
    const std::string_view cut = written.substr(0, model.numberLength);
    if (!modelKey(cut).endedByAFloatsZeros) {
      expectSame("cutting the extension off changed the outcome", written, key, std::string(cut));
    }
  } else if (model.digitInNumber) {
    // A blank first, so that the word does not join a run of letters.
    expectSame("an extension added changed the outcome",
               written,
               key,
               std::string(written) + " Ext. 12" + std::string(written));
  }

  checkSkippedBytesChangeNothing(written, model, key);
  return 0;
}
