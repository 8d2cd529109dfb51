// Strict decoding of the table's text into storable code page bytes, and the
// way back to UTF-8.
#include "tools/tables/storable_text.h"
#include "tools/placing/location.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

using placing::StorableText;

// One case: the input text, the problem decodeStorable must report, and the value compared for
// that problem. bytes is checked only for kNone and codePoint only for kUnstorable, so
// kInvalidUtf8 cases check the problem alone.
struct Case {
  std::string name;
  std::string utf8;
  StorableText::Problem problem;
  std::string bytes;            // when storable
  std::uint32_t codePoint = 0;  // when unstorable
};

// gtest prints a failing parameter through PrintTo, so a failure shows the case name rather than
// the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ToolsText : public ::testing::TestWithParam<Case> {};

// Decodes each case once and checks the problem first; bytes and code point are compared only
// where the expected problem gives them meaning.
TEST_P(ToolsText, DecodesStrictlyIntoStorableBytes) {
  const Case& c = GetParam();
  const StorableText text = placing::decodeStorable(c.utf8);
  EXPECT_EQ(text.problem, c.problem);
  if (c.problem == StorableText::Problem::kNone) {
    EXPECT_EQ(text.bytes, c.bytes);
  }
  if (c.problem == StorableText::Problem::kUnstorable) {
    EXPECT_EQ(text.codePoint, c.codePoint);
  }
}

using P = StorableText::Problem;

// The cases fall into three groups: text that decodes to bytes; valid UTF-8 whose character
// isStorable refuses, reported with its code point; and malformed UTF-8 (overlong forms, a
// surrogate, a value past U+10FFFF, a cut or stray sequence). Adjacent literals split "Qu\x82"
// from "bec" because b is a hex digit and would otherwise extend the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolsText,
    ::testing::Values(
        Case{"Ascii", "New York", P::kNone, "New York"}, Case{"Empty", "", P::kNone, ""},
        Case{"TwoByteLetter",
             "Qu\u00E9bec",
             P::kNone,
             "Qu\x82"
             "bec"},
        Case{"ThreeByteGlyph", "\u2261", P::kNone, "\xF0"},  // ≡, the last character byte
        Case{"BoxDrawing", "\u2554", P::kNone, "\xC9"},
        Case{"Tab", "a\tb", P::kUnstorable, "", 0x09},
        Case{"LineFeed", "a\nb", P::kUnstorable, "", 0x0A},
        Case{"Delete", "\x7F", P::kUnstorable, "", 0x7F},
        Case{"HouseGlyphIsByte127", "\u2302", P::kUnstorable, "", 0x2302},
        Case{"SmileGlyphIsByte1", "\u263A", P::kUnstorable, "", 0x263A},
        Case{"PlusMinusIsBlankRunByte241", "\u00B1", P::kUnstorable, "", 0xB1},
        Case{"NoBreakSpaceIsByte255", "\u00A0", P::kUnstorable, "", 0xA0},
        Case{"NotInTheCodePage", "\u4E2D", P::kUnstorable, "", 0x4E2D},
        Case{"BeyondTheBasicPlane", "\U0001F600", P::kUnstorable, "", 0x1F600},
        Case{"Latin1Byte",
             "Qu\xE9"
             "bec",
             P::kInvalidUtf8,
             ""},
        Case{"OverlongBlank", "\xC0\xA0", P::kInvalidUtf8, ""},
        Case{"OverlongThreeBytes", "\xE0\x80\xA0", P::kInvalidUtf8, ""},
        Case{"Surrogate", "\xED\xA0\x80", P::kInvalidUtf8, ""},
        Case{"PastUnicode", "\xF4\x90\x80\x80", P::kInvalidUtf8, ""},
        Case{"CutShort", "ab\xE2\x89", P::kInvalidUtf8, ""},
        Case{"StrayContinuation", "\x80", P::kInvalidUtf8, ""},
        Case{"BrokenOffByAscii",
             "\xC3"
             "A",
             P::kInvalidUtf8,
             ""}),
    CaseName());

// characters counts decoded characters, not bytes: these ten two-byte letters give 10, not 20.
TEST(ToolsText, CountsCharactersNotBytes) {
  EXPECT_EQ(placing::decodeStorable("\u00C9\u00E9\u00E8\u00EA\u00EB\u00E0\u00E2\u00E4\u00E7\u00EE")
                .characters,
            10u);
}

// Round trip over bytes 1 to 255: appendUtf8 writes each byte's glyph, and decodeStorable must
// give a storable byte back unchanged and reject any other as kUnstorable.
TEST(ToolsText, EveryStorableByteComesBackFromItsUtf8) {
  // Byte 0 is drawn as a blank, so its glyph reads back as byte 32.
  for (int byte = 1; byte < 256; ++byte) {
    const auto code = static_cast<std::uint8_t>(byte);
    std::string utf8;
    // Appends to utf8 the UTF-8 of a one-byte string.
    placing::appendUtf8(utf8, std::string(1, static_cast<char>(code)));
    const StorableText back = placing::decodeStorable(utf8);
    if (placing::isStorable(code)) {
      EXPECT_EQ(back.bytes, std::string(1, static_cast<char>(code))) << "byte " << byte;
    } else {
      EXPECT_EQ(back.problem, P::kUnstorable) << "byte " << byte;
    }
  }
}

// Pins the edges the code page keeps: 32, 126, 128 and 240 are storable, while their neighbours
// 31, 127 and 241 are not.
TEST(ToolsText, StorableBytesAreThePrintableCharacters) {
  EXPECT_FALSE(placing::isStorable(31));
  EXPECT_TRUE(placing::isStorable(32));
  EXPECT_TRUE(placing::isStorable(126));
  EXPECT_FALSE(placing::isStorable(127));
  EXPECT_TRUE(placing::isStorable(128));
  EXPECT_TRUE(placing::isStorable(240));
  EXPECT_FALSE(placing::isStorable(241));
}

}  // namespace
}  // namespace telgeo::testing
