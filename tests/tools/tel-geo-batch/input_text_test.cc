// Input files read as UTF-8 text whatever they were saved as, the same
// however the reads cut them, one file's leftovers never reaching the next,
// and a UTF-16 file of any size read in bounded memory.
#include "tools/tel-geo-batch/input_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/case_name.h"
#include "tools/placing/file_descriptor.h"

namespace telgeo::testing {
namespace {

using placing::InputEncoding;
using placing::InputText;

struct Read {
  std::string text;
  InputEncoding encoding = InputEncoding::kUtf8;
  std::uint64_t notUtf16CodeUnits = 0;

  bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& read) {
  out << '"';
  for (const char c : read.text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out << c;
    } else {
      constexpr std::string_view kDigits = "0123456789ABCDEF";
      out << "\\x" << kDigits[byte >> 4] << kDigits[byte & 0xF];
    }
  }
  return out << "\" encoding " << static_cast<int>(read.encoding) << ", " << read.notUtf16CodeUnits
             << " not UTF-16";
}

struct Case {
  std::string name;
  std::string file;
  Read read;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// One file given to `input` in pieces that end at each of `cuts`.
Read readInPieces(InputText& input, std::string_view file, const std::vector<std::size_t>& cuts) {
  Read read;
  input.startFile();
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    read.text += input.take(file.substr(at, cut - at));
    at = cut;
  }
  read.text += input.take(file.substr(at));
  read.text += input.finish();
  read.encoding = input.encoding();
  read.notUtf16CodeUnits = input.notUtf16CodeUnits();
  return read;
}

std::vector<std::size_t> everyByte(std::string_view file) {
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 1; cut < file.size(); ++cut) cuts.push_back(cut);
  return cuts;
}

class InputTextFiles : public ::testing::TestWithParam<Case> {};

TEST_P(InputTextFiles, WholeByteByByteAndCutAnywhere) {
  const Case& c = GetParam();
  InputText input;
  EXPECT_EQ(readInPieces(input, c.file, {}), c.read) << "read whole";
  EXPECT_EQ(readInPieces(input, c.file, everyByte(c.file)), c.read) << "a byte at a time";
  for (std::size_t cut = 0; cut <= c.file.size(); ++cut) {
    EXPECT_EQ(readInPieces(input, c.file, {cut}), c.read) << "cut at " << cut;
  }
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";       // U+FFFD
constexpr std::string_view kEAcute = "\xC3\xA9";                // U+00E9
constexpr std::string_view kGrinningFace = "\xF0\x9F\x98\x80";  // U+1F600

std::string concat(std::initializer_list<std::string_view> strings) {
  std::string joined;
  for (const std::string_view string : strings) joined += string;
  return joined;
}

std::string everyByteValue() {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

// Files without a mark are their own text, byte for byte, even where they
// begin with the first bytes of one or hold one further in.
INSTANTIATE_TEST_SUITE_P(
    InputTextUtf8, InputTextFiles,
    ::testing::Values(Case{"Empty", "", {""}}, Case{"NoMark", "2125550100\n", {"2125550100\n"}},
                      Case{"EveryByteValue", everyByteValue(), {everyByteValue()}},
                      Case{"Utf8MarkDropped",
                           concat({kUtf8Mark, "a,", kEAcute, "\r\n"}),
                           {concat({"a,", kEAcute, "\r\n"})}},
                      Case{"JustAUtf8Mark", std::string(kUtf8Mark), {""}},
                      Case{"Utf8MarkTwiceKeepsTheSecond",
                           concat({kUtf8Mark, kUtf8Mark}),
                           {std::string(kUtf8Mark)}},
                      Case{"StartOfAUtf8MarkOnly", "\xEF\xBB", {"\xEF\xBB"}},
                      Case{"StartOfAUtf8MarkThenText", "\xEF\xBBx\n", {"\xEF\xBBx\n"}},
                      Case{"LoneFF", "\xFF", {"\xFF"}}, Case{"LoneFE", "\xFE", {"\xFE"}},
                      Case{"FFThenText",
                           "\xFF"
                           "a\n",
                           {"\xFF"
                            "a\n"}},
                      Case{"MarksFurtherInAreText",
                           concat({"a\xFF\xFE"
                                   "b\xFE\xFF",
                                   kUtf8Mark}),
                           {concat({"a\xFF\xFE"
                                    "b\xFE\xFF",
                                    kUtf8Mark})}}),
    CaseName());

enum class ByteOrder : std::uint8_t { kLittleEndian, kBigEndian };

// `units` as bytes in `order`, after the mark for it.
std::string utf16File(ByteOrder order, std::u16string_view units) {
  const bool little = order == ByteOrder::kLittleEndian;
  std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : units) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += little ? low : high;
    bytes += little ? high : low;
  }
  return bytes;
}

struct Utf16Case {
  std::string name;
  std::u16string units;
  std::string_view oddLastByte;  // a byte after the code units, or none
  std::string text;
  std::uint64_t notUtf16CodeUnits = 0;
};

std::vector<Case> inBothByteOrders(const std::vector<Utf16Case>& cases) {
  std::vector<Case> both;
  for (const Utf16Case& c : cases) {
    for (const ByteOrder order : {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
      const bool little = order == ByteOrder::kLittleEndian;
      both.push_back({c.name + (little ? "Le" : "Be"),
                      utf16File(order, c.units) + std::string(c.oddLastByte),
                      {c.text,
                       little ? InputEncoding::kUtf16Le : InputEncoding::kUtf16Be,
                       c.notUtf16CodeUnits}});
    }
  }
  return both;
}

// Surrogates are written as code units (\x escapes), so that one can stand
// alone; U+1F600 is the pair D83D DE00.
INSTANTIATE_TEST_SUITE_P(
    InputTextUtf16, InputTextFiles,
    ::testing::ValuesIn(inBothByteOrders({
        {"JustAMark", u"", "", ""},
        {"Ascii", u"2125550100\n", "", "2125550100\n"},
        {"SpreadsheetExport",
         u"Number\tCity\r\n4165550100\tMontr\u00E9al\r\n",
         "",
         concat({"Number\tCity\r\n4165550100\tMontr", kEAcute, "al\r\n"})},
        {"BmpCharacter", u"\u00E9", "", std::string(kEAcute)},
        {"SurrogatePair", u"a\xD83D\xDE00z", "", concat({"a", kGrinningFace, "z"})},
        {"MarkFurtherInIsText", u"a\uFEFF", "", concat({"a", kUtf8Mark})},
        {"LoneHighSurrogate", u"a\xD83Dz", "", concat({"a", kReplacement, "z"}), 1},
        {"LoneLowSurrogate", u"a\xDE00z", "", concat({"a", kReplacement, "z"}), 1},
        {"HighSurrogateBeforeAPair",
         u"\xD83D\xD83D\xDE00",
         "",
         concat({kReplacement, kGrinningFace}),
         1},
        {"PairBackwards", u"\xDE00\xD83D", "", concat({kReplacement, kReplacement}), 2},
        {"HighSurrogateAtTheEnd", u"a\xD83D", "", concat({"a", kReplacement}), 1},
        {"OddLastByte", u"ab", "c", concat({"ab", kReplacement}), 1},
        {"JustAMarkAndAnOddByte", u"", "c", std::string(kReplacement), 1},
        {"HighSurrogateThenAnOddByte",
         u"a\xD83D",
         "\xDE",
         concat({"a", kReplacement, kReplacement}),
         2},
    })),
    CaseName());

// One InputText through many files in a row reads each as a fresh one would:
// a cut code unit, a half-read mark, a count or an encoding never carries over,
// even when a file is left without finish() (a read that failed).
TEST(InputTextReuse, EachFileStartsFresh) {
  const std::vector<Case> files = {
      {"HeldStartOfAMark", "\xEF\xBB", {"\xEF\xBB"}},
      {"LittleEndianCutUnit",
       utf16File(ByteOrder::kLittleEndian, u"a\xD83D") + "\x3D",
       {concat({"a", kReplacement, kReplacement}), InputEncoding::kUtf16Le, 2}},
      {"NoMarkAfterUtf16", "b\n", {"b\n"}},
      {"BigEndian",
       utf16File(ByteOrder::kBigEndian, u"\xD83D\xDE00"),
       {std::string(kGrinningFace), InputEncoding::kUtf16Be}},
      {"Empty", "", {""}},
      {"LittleEndianAgain",
       utf16File(ByteOrder::kLittleEndian, u"c"),
       {"c", InputEncoding::kUtf16Le}},
  };
  InputText input;
  for (const bool byteByByte : {false, true}) {
    for (const Case& file : files) {
      const std::vector<std::size_t> cuts =
          byteByByte ? everyByte(file.file) : std::vector<std::size_t>{};
      EXPECT_EQ(readInPieces(input, file.file, cuts), file.read) << file.name;
    }
  }

  // Abandoned halfway: a high surrogate held, a first byte of a mark held.
  input.startFile();
  EXPECT_EQ(input.take(utf16File(ByteOrder::kLittleEndian, u"a\xD83D")), "a");
  EXPECT_EQ(readInPieces(input, "x", {}), (Read{"x"}));
  input.startFile();
  EXPECT_EQ(input.take("\xEF"), "");
  EXPECT_EQ(readInPieces(input, utf16File(ByteOrder::kBigEndian, u"y"), {}),
            (Read{"y", InputEncoding::kUtf16Be}));
}

// Text without a mark is handed on as the very bytes read, not a copy: it is
// nearly every file, and a million numbers long in the benchmark.
TEST(InputTextWithoutConversion, HandsOnTheBytesRead) {
  InputText input;
  const std::string first = "2125550100\n";
  const std::string second = "4165550100\n";
  std::string_view text = input.take(first);
  EXPECT_EQ(text.data(), first.data());
  EXPECT_EQ(text.size(), first.size());
  text = input.take(second);
  EXPECT_EQ(text.data(), second.data());
  EXPECT_EQ(text.size(), second.size());

  const std::string marked = concat({kUtf8Mark, first});
  input.startFile();
  text = input.take(marked);
  EXPECT_EQ(text.data(), marked.data() + kUtf8Mark.size());
  EXPECT_EQ(text, first);
}

// A UTF-16 file far larger than a read, in reads that each cut a code unit
// (and, every few lines, a surrogate pair): nothing but the cut bytes is held
// over, and the text's room is the largest piece's, not the file's.
TEST(InputTextLargeUtf16, HoldsNoMoreThanAPiece) {
  const std::u16string line = u"2125550100\tMontr\u00E9al \xD83D\xDE00\r\n";
  const std::string lineText = concat({"2125550100\tMontr", kEAcute, "al ", kGrinningFace, "\r\n"});
  constexpr std::size_t kFileSize = 10'000'000;
  std::u16string units;
  while (units.size() * 2 < kFileSize) units += line;
  const std::string file = utf16File(ByteOrder::kLittleEndian, units);
  const std::size_t piece = placing::kReadPiece + 1;

  InputText input;
  std::string text;
  std::size_t mostHeld = 0;
  std::size_t mostRoom = 0;
  for (std::size_t at = 0; at < file.size(); at += piece) {
    text += input.take(std::string_view(file).substr(at, piece));
    mostHeld = std::max(mostHeld, input.heldBytes());
    mostRoom = std::max(mostRoom, input.textCapacity());
  }
  text += input.finish();

  EXPECT_EQ(input.notUtf16CodeUnits(), 0u);
  std::string expected;
  for (std::size_t i = 0; i < units.size() / line.size(); ++i) expected += lineText;
  EXPECT_TRUE(text == expected) << "the text differs";
  EXPECT_GT(mostHeld, 0u) << "the reads were meant to cut code units";
  EXPECT_LE(mostHeld, 3u) << "a surrogate pair less one byte";
  // A piece's text is at most half as long again as the piece.
  EXPECT_LE(mostRoom, 2 * piece);
}

}  // namespace
}  // namespace telgeo::testing
