// Blank runs packed into code bytes, and entries laid into blocks.
#include "tools/placing/data_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

// Views the string's own bytes as unsigned without copying, so the span is valid only while `text`
// lives unchanged.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copies a test string into a fixed-size Location; a string of the wrong length fails the check
// but still yields a value, cut short or padded with zero bytes, so the test can go on and report.
placing::Location location(const std::string& twelve) {
  placing::Location text{};
  EXPECT_EQ(twelve.size(), text.size()) << twelve;
  std::copy_n(twelve.begin(), std::min(twelve.size(), text.size()), text.begin());
  return text;
}

// One row of the run table: `text` is the expanded form and `codes` the packed bytes, and each row
// is checked in both directions.
struct RunCase {
  std::string name;
  std::string text;
  std::string codes;
};

// Prints only the name, so gtest output never shows the raw code bytes.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class BuildBlankRuns : public ::testing::TestWithParam<RunCase> {};

// Checking both directions on every row ties packing and expanding to one code table, so a change
// to one must change the other.
TEST_P(BuildBlankRuns, PacksEveryRunAndExpandsBack) {
  const RunCase& c = GetParam();
  EXPECT_EQ(placing::packBlankRuns(bytesOf(c.text)), c.codes);
  EXPECT_EQ(placing::expandBlankRuns(bytesOf(c.codes)), c.text);
}

// Read off the rows: a run of n blanks, 1 to 15, becomes the byte 0xF0 + n, so even a lone blank
// packs to 0xF1; a longer run splits, as 20 blanks give 0xFF then 0xF5. The byte 0xF0 stands for
// no run and passes through both ways, and an empty text gives empty codes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildBlankRuns,
    ::testing::Values(RunCase{"NoBlank", "ABCDEFGHIJNY", "ABCDEFGHIJNY"},
                      RunCase{"LoneBlankIsPackedToo", "New York  NY", "New\xF1York\xF2NY"},
                      RunCase{"PaddingRun", "Toronto   ON", "Toronto\xF3ON"},
                      RunCase{"EmptyPlace", "          NJ", "\xFANJ"},
                      RunCase{"BlankInCode", "Foo       N ", "Foo\xF7N\xF1"},
                      RunCase{"AllBlank", "            ", "\xFC"},
                      RunCase{"LongestRun", std::string(15, ' '), "\xFF"},
                      RunCase{"RunPastFifteenSplits", std::string(20, ' ') + "X", "\xFF\xF5X"},
                      RunCase{"CharacterByte240Stays",
                              "\xF0         AB",
                              "\xF0\xF9"
                              "AB"},
                      RunCase{"Nothing", "", ""}),
    CaseName());

// Entries go into the block sorted by text, not input order, numbered from 1, each a length byte
// then its codes: "Albany\xF4NY" is 9 bytes, hence 0x09, and "Toronto\xF3ON" is 10, hence 0x0A.
TEST(BuildDataBlocks, EntriesComeInTextOrderFromEntryOne) {
  const std::vector<placing::Location> locations = {location("Toronto   ON"),
                                                    location("Albany    NY"),
                                                    location("Unused    XX"),
                                                    location("Boston    MA")};
  // The flags pick which locations are laid out; the third is false, so "Unused" gets no entry and
  // its address is not checked.
  const placing::DataBlocks blocks = placing::layOutBlocks(locations, {true, true, false, true});
  ASSERT_EQ(blocks.blockCount, 1);
  std::string expected =
      "\x09"
      "Albany\xF4NY"
      "\x09"
      "Boston\xF4MA"
      "\x0A"
      "Toronto\xF3ON";
  expected.resize(format::kBlockSize, '\0');
  EXPECT_EQ(blocks.bytes, expected);
  // addresses is indexed by input position: Albany, input 1, is entry 1; Boston, input 3, entry 2;
  // Toronto, input 0, entry 3.
  EXPECT_EQ(blocks.addresses[1].block, 0);
  EXPECT_EQ(blocks.addresses[1].entry, 1);
  EXPECT_EQ(blocks.addresses[3].entry, 2);
  EXPECT_EQ(blocks.addresses[0].entry, 3);
}

// Twelve distinct characters make the longest entry, 13 bytes: 78 fill 1014
// bytes of a block and the 79th would pass its end.
std::vector<placing::Location> fullLengthTexts(int count) {
  std::vector<placing::Location> texts;
  for (int i = 0; i < count; ++i) {
    char digits[16];
    // Twelve characters with no blank, so no run code shortens them: 12 code bytes plus the length
    // byte make 13. The 16-byte buffer holds the 12 characters and the terminating NUL.
    std::snprintf(digits, sizeof digits, "PLACE%05dNY", i);
    texts.push_back(location(digits));
  }
  return texts;
}

// A place of no character makes the shortest entry, 4 bytes: the 127-entry
// limit comes before the block is full.
std::vector<placing::Location> shortestTexts(int count) {
  std::vector<placing::Location> texts;
  for (int i = 0; i < count; ++i) {
    // Only blanks in the place part, which pack into one run code, then two letters: length byte,
    // code and letters make 4 bytes.
    std::string text(format::kPlaceLength, ' ');
    // Two letters from i in base 26, so i = 27 gives "BB"; they differ for every i below 676 and
    // sort in the same order as i.
    text += static_cast<char>('A' + i / 26);
    text += static_cast<char>('A' + i % 26);
    texts.push_back(location(text));
  }
  return texts;
}

// At 13 bytes each, 78 entries take 1014 bytes and the 79th would need 1027, so it opens block 1
// as its entry 1 and block 0 keeps zero padding from byte 1014 on.
TEST(BuildDataBlocks, ABlockTakesEntriesWhileTheyFit) {
  const auto texts = fullLengthTexts(79);
  const placing::DataBlocks blocks = placing::layOutBlocks(texts, std::vector<bool>(79, true));
  EXPECT_EQ(blocks.blockCount, 2);
  EXPECT_EQ(blocks.addresses[77].block, 0);
  EXPECT_EQ(blocks.addresses[77].entry, 78);
  EXPECT_EQ(blocks.addresses[78].block, 1);
  EXPECT_EQ(blocks.addresses[78].entry, 1);
  EXPECT_EQ(blocks.bytes.substr(78 * 13, format::kBlockSize - 78 * 13),
            std::string(format::kBlockSize - 78 * 13, '\0'));
}

TEST(BuildDataBlocks, ABlockTakesAtMost127Entries) {
  // 128 entries of 4 bytes fill only 512 bytes, so it is the entry-number limit, not space, that
  // sends the last one to block 1.
  const int count = format::kMaxEntryNumber + 1;
  const auto texts = shortestTexts(count);
  const placing::DataBlocks blocks = placing::layOutBlocks(texts, std::vector<bool>(count, true));
  EXPECT_EQ(blocks.blockCount, 2);
  EXPECT_EQ(blocks.addresses[count - 2].block, 0);
  EXPECT_EQ(blocks.addresses[count - 2].entry, format::kMaxEntryNumber);
  EXPECT_EQ(blocks.addresses[count - 1].block, 1);
  EXPECT_EQ(blocks.addresses[count - 1].entry, 1);
}

// The fixed seed makes the shuffles repeatable; equal bytes for every order show the layout
// depends only on the set of texts.
TEST(BuildDataBlocks, TheSameTextsInAnyOrderGiveTheSameBytes) {
  auto texts = fullLengthTexts(300);
  const std::vector<bool> all(texts.size(), true);
  const std::string first = placing::layOutBlocks(texts, all).bytes;
  std::mt19937 random(7);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(texts.begin(), texts.end(), random);
    EXPECT_EQ(placing::layOutBlocks(texts, all).bytes, first);
  }
}

// Long and short entries together give blocks with different entry counts; each address is
// followed as a reader would, from the start of its block.
TEST(BuildDataBlocks, EveryAddressLeadsToItsText) {
  auto texts = fullLengthTexts(200);
  const auto shortTexts = shortestTexts(200);
  texts.insert(texts.end(), shortTexts.begin(), shortTexts.end());
  const placing::DataBlocks blocks =
      placing::layOutBlocks(texts, std::vector<bool>(texts.size(), true));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto address = blocks.addresses[i];
    std::size_t position = static_cast<std::size_t>(address.block) * format::kBlockSize;
    // Entry numbers start at 1, so entry e is reached by skipping e − 1 entries.
    for (int skip = 1; skip < address.entry; ++skip) {
      // Each skip moves past the length byte and the code bytes it counts.
      position += 1 + static_cast<std::uint8_t>(blocks.bytes[position]);
    }
    const std::size_t length = static_cast<std::uint8_t>(blocks.bytes[position]);
    const std::string codes = blocks.bytes.substr(position + 1, length);
    EXPECT_EQ(placing::expandBlankRuns(bytesOf(codes)),
              std::string(texts[i].begin(), texts[i].end()));
  }
}

}  // namespace
}  // namespace telgeo::testing
