/*
 * Works out on its own what a lookup run must print and with which status, then holds an actual
 * run against that. expectKeyEntry turns the arguments, or the answers on standard input, into the
 * prompt transcript, a code page text of at most 12 characters and, when six digits are present, a
 * three-byte packed key. expectRun walks the index records as a tree from record 0 and, on a hit,
 * decodes the entry text out of a 1024-byte data block, with the left-out zero blocks put back by
 * virtualData. checkRun checks the output's plain shape with checkShape first, then asks matches
 * for the exact answer and shows it with describe on a difference.
 */
#include "fuzz/model.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "runtime/cp437.h"

namespace telgeo::fuzz {
namespace {

// At most 12 characters of input are kept, six digits make a key, each index record is six bytes
// and each data block 1024 bytes.
constexpr int kInputLength = 12;
constexpr int kKeyDigits = 6;
constexpr std::size_t kIndexRecord = 6;
constexpr std::size_t kBlock = 1024;

// Maps a code point back to its code page byte by searching kGlyphs: ASCII passes through, then
// bytes 0x80 to 0xFF are tried, then 1 to 0x1F, then 0x7F; a code point in none of them becomes
// '?'.
char cp437For(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  // The upper half before the screen glyphs of the control codes: a
  // character that is in both (none is, today) reads as the printable one.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    if (cp437::kGlyphs[byte] == cp) return static_cast<char>(byte);
  }
  for (int byte = 1; byte < 0x20; ++byte) {
    if (cp437::kGlyphs[byte] == cp) return static_cast<char>(byte);
  }
  if (cp437::kGlyphs[0x7F] == cp) return 0x7F;
  return '?';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts to at most n bytes; shorter text comes back unchanged.
std::string firstChars(std::string text, std::size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

// ended is false when the input ran out before a line feed closed the line.
struct Line {
  std::string chars;   // every character of the line, decoded
  bool ended = false;  // by a line feed
};

// One line of standard input from `at`: up to its line feed, with a carriage
// return right before a line feed dropped.
Line takeLine(std::string_view input, std::size_t& at) {
  // Bytes are gathered raw and decoded once at the end, so a multi-byte UTF-8 sequence is never
  // split between two decodings.
  std::string raw;
  Line line;
  while (at < input.size()) {
    const char c = input[at++];
    if (c == '\n') {
      line.ended = true;
      break;
    }
    // A carriage return is dropped only when a line feed follows it at once; a lone one, as in
    // "21\r2", stays in the line as an ordinary byte.
    if (c == '\r' && at < input.size() && input[at] == '\n') continue;
    raw += c;
  }
  line.chars = fromUtf8(raw);
  return line;
}

// Splits each argument at every byte up to and including the blank (controls, tab, space) and
// drops empty words: the argument "  212 555  " gives the two words "212" and "555".
std::vector<std::string> wordsOf(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    // Building from c_str stops at the first NUL, so bytes after a NUL inside an argument are
    // never seen.
    const std::string_view text(arg.c_str());  // an argument ends at a NUL
    std::string word;
    for (unsigned char c : text) {
      if (c <= ' ') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += static_cast<char>(c);
      }
    }
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// Puts the dataOffset zero bytes back in front of the stored data, so that block numbers count
// from the start of the whole file: dataOffset 307200 makes the stored bytes begin at block 300.
std::string virtualData(const PairFiles& files) {
  return std::string(files.dataOffset, '\0') + files.data;
}

// The location text of an entry, or a stop code.
std::optional<std::string> decodeModel(const std::string& data, int block, int entry, int& code) {
  // Block 3 starts at byte 3072; a block not wholly present, even short by one byte, stops with
  // code 100 before any entry is read.
  const std::size_t start = static_cast<std::size_t>(block) * kBlock;
  if (data.size() < start + kBlock) {
    code = 100;
    return std::nullopt;
  }
  // Positions count from 1 inside the block; anything outside 1 to 1024 fails, so no walk reads
  // past the block into the next one.
  auto byteAt = [&](long position, int& value) {
    if (position < 1 || position > static_cast<long>(kBlock)) return false;
    value = static_cast<unsigned char>(data[start + static_cast<std::size_t>(position) - 1]);
    return true;
  };
  long position = 1;
  // Entries count from 1: reaching entry 3 skips two entries, each a length byte plus that many
  // bytes, while entry 0 and entry 1 both skip nothing and read the first entry.
  for (int skipped = 1; skipped < entry; ++skipped) {
    int length = 0;
    if (!byteAt(position, length)) {
      code = 201;
      return std::nullopt;
    }
    position += length + 1;
  }
  int length = 0;
  if (!byteAt(position, length)) {
    code = 201;
    return std::nullopt;
  }
  std::string text;
  for (int i = 1; i <= length; ++i) {
    int c = 0;
    if (!byteAt(position + i, c)) {
      code = 201;
      return std::nullopt;
    }
    // A byte above 240 stands for that many blanks less 240: 242 gives two blanks, 255 gives
    // fifteen; 240 itself and below are kept as bytes.
    if (c > 240) {
      text.append(static_cast<std::size_t>(c - 240), ' ');
    } else {
      text += static_cast<char>(c);
    }
  }
  // Only the first 12 characters are kept, whatever the entry's length.
  return firstChars(text, 12);
}

// Upper-case letters only; a lower-case hex digit fails the site check.
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "Runtime error NNN at SSSS:OOOO.\r\n" for `code`, any site.
bool isErrorMessage(std::string_view text, int code) {
  // For code 2 the head is "Runtime error 002 at "; code % 1000 keeps the number to three digits.
  // The text must then be exactly 12 bytes longer: four hex digits, a colon, four hex digits and
  // ".\r\n". The size test comes first so the fixed positions below are in range.
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code % 1000);
  const std::string head = std::string("Runtime error ") + number + " at ";
  if (text.size() != head.size() + 12 || text.substr(0, head.size()) != head) return false;
  const std::string_view site = text.substr(head.size());
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    if (!isHexDigit(site[static_cast<std::size_t>(i)])) return false;
  }
  return site[4] == ':' && site.substr(9) == ".\r\n";
}

bool startsWith(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && text.substr(0, head.size()) == head;
}
bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Valid UTF-8 of at most `most` characters.
bool isShortUtf8(std::string_view text, std::size_t most) {
  // Counts characters by their lead byte: below 0x80 one byte, 0xC0 to 0xDF two, 0xE0 and above
  // three; a stray continuation byte, a lead byte from 0x80 to 0xBF, or a sequence cut off by the
  // end fails at once.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
    ++characters;
  }
  return characters <= most;
}

}  // namespace

// Takes one to four bytes by the code point's size: U+00B0, below 0x800, gives 0xC2 then 0xB0.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Positions past the text's end read as blanks, so text shorter than 12 characters is never split;
// "WashingtonDC" has "onDC" at 9 to 12, none blank, and becomes "Washington DC".
std::string shownLocation(const std::string& text) {
  auto at = [&](std::size_t position) {
    return position <= text.size() ? text[position - 1] : ' ';
  };
  bool split = true;
  for (std::size_t position = 9; position <= 12; ++position) {
    if (at(position) == ' ') split = false;
  }
  if (!split) return text;
  // Only characters 11 and 12 follow the blank; text from decodeModel is never longer than 12.
  return text.substr(0, 10) + " " + text.substr(10, 2);
}

std::string drawn(std::string_view cp437Bytes) {
  std::string out;
  for (unsigned char c : cp437Bytes) {
    // Every other byte, NUL, tab and 0x7F among them, is sent as its glyph from kGlyphs.
    if ((c >= 32 && c <= 126) || c == 7 || c == 8 || c == 10 || c == 13) {
      out += static_cast<char>(c);
    } else {
      appendUtf8(out, cp437::kGlyphs[c]);
    }
  }
  return out;
}

std::string fromUtf8(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int more = 0;
    std::uint32_t cp = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, cp = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, cp = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, cp = lead & 0x07, smallest = 0x10000;
    } else {
      out += '?';
      ++i;
      continue;
    }
    ++i;
    int got = 0;
    // Takes at most `more` continuation bytes and stops at the first byte that is not one, leaving
    // it to be read again.
    while (got < more && i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
      ++i;
      ++got;
    }
    if (got < more) {
      out += '?';  // broken off: the byte that broke it is read afresh
      continue;
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF and
    // surrogates; a valid character the code page lacks still ends as '?' through cp437For.
    const bool valid = cp >= smallest && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    out += valid ? cp437For(cp) : '?';
  }
  return out;
}

KeyEntry expectKeyEntry(const std::vector<std::string>& args, std::string_view input) {
  KeyEntry entry;
  const std::vector<std::string> words = wordsOf(args);
  // With no words at all, whether no arguments or only blanks, the dialogue runs on standard
  // input; with any word, standard input is never read.
  if (words.empty()) {
    std::size_t at = 0;
    entry.transcript = "\r\n ENTER AREA CODE ==> ";
    const Line first = takeLine(input, at);
    // Off a terminal every character read is echoed, kept or not.
    entry.transcript += drawn(first.chars) + "\r\n";
    entry.text = firstChars(first.chars, kInputLength);
    // The second prompt comes only when the first answer kept fewer than six characters, counted
    // as characters and not digits: "212" asks for the extension, and "555" then makes "212555".
    if (entry.text.size() < kKeyDigits) {
      entry.transcript += " ENTER EXTENSION ==> ";
      const Line second = takeLine(input, at);
      entry.transcript += drawn(second.chars) + "\r\n";
      entry.text = firstChars(entry.text + firstChars(second.chars, kInputLength), kInputLength);
    }
  } else {
    // Only the first two words count, joined with no blank: the single argument "(500) 000-1234"
    // gives "(500)000-1234", cut to "(500)000-123", whose first six digits are 500000.
    std::string joined = fromUtf8(words[0]);
    if (words.size() >= 2) joined += fromUtf8(words[1]);
    entry.text = firstChars(joined, kInputLength);
  }
  std::string digits;
  for (char c : entry.text) {
    if (isDigit(c) && digits.size() < kKeyDigits) digits += c;
  }
  // A key needs six digits among at least six kept characters; later digits are ignored.
  entry.whole = entry.text.size() >= kKeyDigits && digits.size() == kKeyDigits;
  if (entry.whole) {
    // Each pair of digits packs into one byte as two decimal nibbles: "212555" gives 0x21, 0x25,
    // 0x55.
    for (int pair = 0; pair < 3; ++pair) {
      entry.key[static_cast<std::size_t>(pair)] =
          static_cast<std::uint8_t>((digits[2 * pair] - '0') * 16 + (digits[2 * pair + 1] - '0'));
    }
  }
  return entry;
}

Expected expectRun(const RunRequest& request) {
  const KeyEntry entry = expectKeyEntry(request.args, request.input);
  Expected expected{0, entry.transcript};
  // The message quotes the kept text as the console would draw it, and the run ends with status 0.
  if (!entry.whole) {
    expected.output +=
        std::string(kTooFewDigitsStart) + drawn(entry.text) + std::string(kTooFewDigitsEnd);
    return expected;
  }
  // The data file is opened first.
  if (!request.files.hasData || !request.files.hasIndex) {
    // Either file missing gives status 2 with nothing past the transcript before the error
    // message.
    expected.status = 2;
    return expected;
  }
  const std::string& index = request.files.index;
  // Bytes past the last whole record are ignored.
  const std::size_t records = index.size() / kIndexRecord;
  std::size_t n = 0;
  // Records form a tree in level order: record n's children are 2n+1 for smaller keys and 2n+2 for
  // larger ones.
  for (;;) {
    // Since each child is checked before it is taken, this is reached only with n at 0, when the
    // index holds no whole record.
    if (n >= records) {
      expected.status = 100;
      return expected;
    }
    const auto* record = reinterpret_cast<const unsigned char*>(index.data() + n * kIndexRecord);
    const std::size_t storedLength = record[0];
    const std::size_t common = std::min<std::size_t>(3, storedLength);
    int order = std::memcmp(entry.key.data(), record + 1, common);
    // With equal bytes over the stored length, the length decides: 3 matches, a longer one puts
    // the key before the record (left), a shorter one after it (right). A stored length of 0
    // compares no bytes and always goes right.
    if (order == 0) order = storedLength == 3 ? 0 : (3 < storedLength ? -1 : 1);
    if (order == 0) {
      // Byte 5's top bit is the block number's ninth bit, so blocks run 0 to 511; its low seven
      // bits give entries 0 to 127.
      const int block = record[4] + ((record[5] & 0x80) ? 256 : 0);
      const int number = record[5] & 0x7F;
      int code = 0;
      const auto text = decodeModel(virtualData(request.files), block, number, code);
      if (!text) {
        expected.status = code;
        return expected;
      }
      expected.output +=
          std::string(kLocationStart) + drawn(shownLocation(*text)) + std::string(kLocationEnd);
      return expected;
    }
    const std::size_t child = 2 * n + (order < 0 ? 1 : 2);
    // A missing child ends the walk as not found, with status 0.
    if (child >= records) {
      expected.output += std::string(kNotFoundLines);
      return expected;
    }
    n = child;
  }
}

bool matches(const Expected& expected, const Outcome& actual) {
  if (expected.status != actual.status) return false;
  // With status 0 the output must be equal; otherwise the expected text must be followed by
  // nothing but the run-time error message for that status.
  if (expected.status == 0) return actual.output == expected.output;
  return startsWith(actual.output, expected.output) &&
         isErrorMessage(std::string_view(actual.output).substr(expected.output.size()),
                        expected.status);
}

std::string describe(const Expected& expected) {
  std::string text =
      "status " + std::to_string(expected.status) + ", output \"" + escaped(expected.output);
  if (expected.status != 0) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", expected.status % 1000);
    // The site is shown as dots because any site matches, and the line end is written escaped like
    // the rest.
    text += std::string("Runtime error ") + number + " at ....:....\\x0D\\x0A";
  }
  return text + "\"";
}

void checkShape(const RunRequest& request, const Outcome& actual, std::string_view transcript) {
  if (!startsWith(actual.output, transcript)) {
    reportMismatch("output does not begin with the dialogue",
                   request,
                   actual,
                   "\"" + escaped(transcript) + "\" first");
  }
  const std::string_view rest = std::string_view(actual.output).substr(transcript.size());
  const bool fileMissing = !request.files.hasIndex || !request.files.hasData;
  switch (actual.status) {
    case 0:
      // A location ending must hold valid UTF-8 of at most 13 characters: 12 shown characters plus
      // the blank shownLocation may add.
      if (rest == kNotFoundLines) return;
      if (startsWith(rest, kTooFewDigitsStart) && endsWith(rest, kTooFewDigitsEnd)) return;
      if (startsWith(rest, kLocationStart) && endsWith(rest, kLocationEnd) &&
          rest.size() >= kLocationStart.size() + kLocationEnd.size() &&
          isShortUtf8(rest.substr(kLocationStart.size(),
                                  rest.size() - kLocationStart.size() - kLocationEnd.size()),
                      13)) {
        return;
      }
      reportMismatch("status 0 with output that is no ending of a lookup", request, actual);
    case 100:
    case 201:
      if (isErrorMessage(rest, actual.status)) return;
      reportMismatch("run-time error without its message", request, actual);
    case 2:
      // Status 2 is accepted only when a file is really missing.
      if (fileMissing && isErrorMessage(rest, 2)) return;
      reportMismatch("status 2 with both files present, or without its message", request, actual);
    default:
      reportMismatch("a status the lookup cannot end with here", request, actual);
  }
}

void checkRun(const RunRequest& request, const Outcome& actual) {
  // The shape check runs before the exact comparison, so a run far off the mark is reported by its
  // shape; the transcript is worked out again for it.
  const Expected expected = expectRun(request);
  checkShape(request, actual, expectKeyEntry(request.args, request.input).transcript);
  if (!matches(expected, actual)) {
    reportMismatch("the run differs from the model", request, actual, describe(expected));
  }
}

}  // namespace telgeo::fuzz
