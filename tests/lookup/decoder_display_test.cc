// Entries of a data block as the user sees them: blank runs expanded, cut to
// twelve characters, and the code set off from a name that runs up to it.
#include <gtest/gtest.h>

#include "tests/lookup/pair_fixture.h"
#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

// One row of the table: the bytes filed as block 0's entries, the entry number the index record
// names, and the text expected after the location label.
struct Case {
  const char* name;
  std::string blockEntries;  // the entries of block 0
  int entryNumber;
  std::string shown;  // what follows " Location = "
};

// Lets gtest name a failing case by its name instead of printing the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DecodeAndShow : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeAndShow, ShowsTheEntry) {
  const Case& c = GetParam();
  TempDir dir;
  // The index holds the single key 212555, which points at block 0 and the case's entry number.
  // The data file is that one block.
  writePair(dir, indexRecord("212555", 0, c.entryNumber), block(c.blockEntries));
  RunResult result = lookUp(dir, {"212555"});
  EXPECT_EQ(result.out, locationLines(c.shown));
  EXPECT_EQ(result.status, 0);
}

// In the first two cases, entry numbers 1 and 0 both pick the first entry. Traced: "ABCDEFGHIJKL"
// fills all twelve places, and places nine to twelve are non-blank, so a blank is put before the
// last two characters, giving "ABCDEFGHIJ KL". A blank at place ten or twelve, or a text of
// eleven, is shown as stored.
INSTANTIATE_TEST_SUITE_P(
    Entries, DecodeAndShow,
    ::testing::Values(
        Case{"FirstEntry", entry("ABCDEF\xF4QZ") + entry("Second"), 1, "ABCDEF    QZ"},
        Case{"EntryZeroIsTheFirst", entry("ABCDEF\xF4QZ") + entry("Second"), 0, "ABCDEF    QZ"},
        Case{
            "LaterEntry", entry("a") + entry("bc") + entry("New\xF1York\xF2NY"), 3, "New York  NY"},
        Case{"CutToTwelve", entry("ABCDEFGHIJ\xFF"), 1, "ABCDEFGHIJ  "},
        Case{"EmptyEntry", entry(""), 1, ""},
        Case{"Byte240IsACharacter",
             entry("A\xF0"
                   "B"),
             1,
             "A≡B"},
        Case{"LowBytesAreDrawnNotSent", entry("A\x1b[31mB\x07"), 1, "A←[31mB\a"},
        Case{"SplitWhenNineToTwelveAreNonBlank", entry("ABCDEFGHIJKL"), 1, "ABCDEFGHIJ KL"},
        Case{"BlankAtThreeStillSplit",
             entry("AB\xF1"
                   "CDEFGHIJK"),
             1,
             "AB CDEFGHI JK"},
        Case{"BlankAtTenShownAsStored", entry("ABCDEFGHI\xF1JK"), 1, "ABCDEFGHI JK"},
        Case{"BlankAtTwelveShownAsStored", entry("ABCDEFGHIJK\xF1"), 1, "ABCDEFGHIJK "},
        Case{"ShortTextShownAsStored", entry("ABCDEFGHIJK"), 1, "ABCDEFGHIJK"},
        Case{"AccentedPlace",
             entry("Montr\x82"
                   "al\xF2QC"),
             1,
             "Montréal  QC"}),
    CaseName());

// The stored entry holds escapes, bells and byte 0x9B. The second check expects them drawn as ←
// and ¢, with the bell kept, so no raw escape byte reaches standard output.
TEST(DecodeAndShowBytes, NoEscapeByteReachesAPlainOutput) {
  TempDir dir;
  writePair(dir, indexRecord("212555", 0, 1), block(entry("\x1b]0;x\x07\x1b[2J\x9b")));
  RunResult result = lookUp(dir, {"212555"});
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("←]0;x\a←[2J¢\r\n"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace telgeo::testing
