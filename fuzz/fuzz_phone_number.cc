// The written number's rules over arbitrary bytes (the whole input is one
// number).  The key must be what a second reading of the rules works out, by
// tokens instead of a byte-at-a-time scan, and must keep the rules' plain
// consequences: a key's area code and exchange begin with 2 to 9; the case
// of the letters does not matter; cutting the extension off, or adding an
// extension after the number, changes nothing; nor does a blank,
// punctuation or a byte past ASCII put in anywhere but inside a run of
// letters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "tools/phone_number.h"

namespace telgeo::fuzz {
namespace {

using Key = std::optional<std::uint32_t>;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A run of letters, a run of digits, or any other single byte.
std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at + 1;
    if (isAsciiLetter(text[at])) {
      while (next < text.size() && isAsciiLetter(text[next])) ++next;
    } else if (isAsciiDigit(text[at])) {
      while (next < text.size() && isAsciiDigit(text[next])) ++next;
    }
    out.push_back(text.substr(at, next - at));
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
  static const std::string_view kKeypad[] = {"abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv",
                                             "wxyz"};
  const char lower = lowered(std::string_view(&letter, 1))[0];
  for (int k = 0; k < 8; ++k) {
    if (kKeypad[k].find(lower) != std::string_view::npos) return static_cast<char>('2' + k);
  }
  std::abort();  // not a letter: the model itself is wrong
}

struct ModelReading {
  Key key;
  std::size_t numberLength = 0;  // bytes before the extension, or all of them
  bool digitInNumber = false;    // a digit before the extension
};

ModelReading modelKey(std::string_view written) {
  ModelReading reading;
  reading.numberLength = written.size();
  std::vector<std::string_view> kept;
  std::size_t offset = 0;
  for (std::string_view token : tokens(written)) {
    const std::string word = lowered(token);
    const bool extensionWord = word == "x" || word == "ext" || word == "extn" || word == "extension";
    if (token == "#" || token == ";" || (extensionWord && reading.digitInNumber)) {
      reading.numberLength = offset;
      break;
    }
    if (isAsciiDigit(token[0])) reading.digitInNumber = true;
    kept.push_back(token);
    offset += token.size();
  }

  std::string digits;
  bool plus = false;
  for (std::string_view token : kept) {
    if (isAsciiDigit(token[0])) {
      digits += token;
    } else if (isAsciiLetter(token[0])) {
      if (!digits.empty()) {
        for (char letter : token) digits += keypadDigit(letter);
      }
    } else if (token == "+") {
      if (!digits.empty()) return reading;
      plus = true;
    }
  }
  if (plus) {
    if (digits.empty() || digits[0] != '1') return reading;
    digits.erase(0, 1);
  } else if (digits.size() == 11 && digits[0] == '1') {
    digits.erase(0, 1);
  }
  if (digits.size() != 10 && digits.size() != 6) return reading;
  if (digits[0] < '2' || digits[3] < '2') return reading;
  reading.key = static_cast<std::uint32_t>(std::stoul(digits.substr(0, 6)));
  return reading;
}

Key keyOf(std::string_view written) {
  const std::uint32_t key = tools::keyOfWrittenNumber(written);
  return key == tools::kNotANumber ? Key{} : Key{key};
}

std::string shown(const Key& key) {
  return key ? std::to_string(*key) : std::string("invalid");
}

[[noreturn]] void fault(const char* what, std::string_view written, const Key& key,
                        const std::string& more = {}) {
  std::fprintf(stderr, "\n==== tel-geo fuzz finding: %s\n  written = \"%s\"\n  key     = %s\n%s",
               what, escaped(written).c_str(), shown(key).c_str(), more.c_str());
  std::abort();
}

void expectSame(const char* what, std::string_view written, const Key& key,
                const std::string& variant) {
  const Key variantKey = keyOf(variant);
  if (variantKey != key) {
    fault(what, written, key,
          "  variant = \"" + escaped(variant) + "\"\n  its key = " + shown(variantKey) + "\n");
  }
}

// Bytes the rules skip wherever they stand, one of each kind.
constexpr std::string_view kSkippedBytes("- .(\xA0\0\t/", 8);

void checkSkippedBytesChangeNothing(std::string_view written, const Key& key) {
  // Numbers are short: every gap of a short input, a spread of a long one.
  const std::size_t gaps = written.size() + 1;
  const std::size_t step = gaps <= 64 ? 1 : gaps / 16;
  for (std::size_t at = 0, n = 0; at < gaps; at += step, ++n) {
    if (at > 0 && at < written.size() && isAsciiLetter(written[at - 1]) &&
        isAsciiLetter(written[at])) {
      continue;  // it would split the run of letters, which may be an extension word
    }
    std::string variant(written.substr(0, at));
    variant += kSkippedBytes[n % kSkippedBytes.size()];
    variant += written.substr(at);
    expectSame("a skipped byte put in changed the outcome", written, key, variant);
  }
}

}  // namespace
}  // namespace telgeo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo::fuzz;
  const std::string_view written(reinterpret_cast<const char*>(data), size);
  const Key key = keyOf(written);

  const ModelReading model = modelKey(written);
  if (key != model.key) {
    fault("not the key that the rules give", written, key,
          "  the rules give " + shown(model.key) + "\n");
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
    expectSame("cutting the extension off changed the outcome", written, key,
               std::string(written.substr(0, model.numberLength)));
  } else if (model.digitInNumber) {
    // A blank first, so that the word does not join a run of letters.
    expectSame("an extension added changed the outcome", written, key,
               std::string(written) + " Ext. 12" + std::string(written));
  }

  checkSkippedBytesChangeNothing(written, key);
  return 0;
}
