// Longest-prefix expansion of the table's prefixes into six-digit keys.
#include "tools/tel-geo-build/prefix_expansion.h"

#include <gtest/gtest.h>

#include <map>

namespace telgeo::testing {
namespace {

// Builds one row per prefix string, with lines counted from 2 as if after a header line. The digit
// count comes from the string, so "000000" keeps six digits though its value is 0. location holds
// the row's index, so a key's row maps back to its prefix.
std::vector<placing::LookupRow> rowsOf(const std::vector<std::string>& prefixes) {
  std::vector<placing::LookupRow> rows;
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    placing::LookupRow row;
    row.line = i + 2;
    row.prefix = static_cast<std::uint32_t>(std::stoul(prefixes[i]));
    row.prefixDigits = static_cast<int>(prefixes[i].size());
    row.location = static_cast<std::uint32_t>(i);
    rows.push_back(row);
  }
  return rows;
}

// How many keys each row won.
std::map<std::uint32_t, int> keysPerRow(const placing::KeyAssignment& assignment) {
  std::map<std::uint32_t, int> counts;
  for (std::uint32_t row : assignment.rowOfKey) ++counts[row];
  return counts;
}

// "201" covers keys 201000 to 201999, 1000 in all. "201200" is one of them and takes it, so row 1
// owns that one key and row 0 the other 999.
TEST(BuildPrefixes, AShortPrefixStandsForEveryKeyNotTakenByALongerOne) {
  const auto assignment = placing::assignKeys(rowsOf({"201", "201200"}));
  ASSERT_EQ(assignment.keys.size(), 1000u);
  EXPECT_EQ(assignment.keys.front(), 201000u);
  EXPECT_EQ(assignment.keys.back(), 201999u);
  EXPECT_TRUE(std::is_sorted(assignment.keys.begin(), assignment.keys.end()));
  for (std::size_t i = 0; i < assignment.keys.size(); ++i) {
    EXPECT_EQ(assignment.rowOfKey[i], assignment.keys[i] == 201200 ? 1u : 0u) << assignment.keys[i];
  }
  EXPECT_TRUE(assignment.rowsWithoutKeys.empty());
}

// The nested prefixes cover 1, 10, 100 and 1000 keys, and each keeps what the longer ones leave:
// 1, 10 - 1 = 9, 100 - 10 = 90 and 1000 - 100 = 900, in either row order.
TEST(BuildPrefixes, TheLongestPrefixWinsWhateverTheRowOrder) {
  for (const auto& prefixes : std::vector<std::vector<std::string>>{
           {"201", "2012", "20120", "201200"}, {"201200", "20120", "2012", "201"}}) {
    const auto assignment = placing::assignKeys(rowsOf(prefixes));
    std::map<std::string, int> byPrefix;
    for (const auto& [row, count] : keysPerRow(assignment)) byPrefix[prefixes[row]] = count;
    EXPECT_EQ(byPrefix["201200"], 1);
    EXPECT_EQ(byPrefix["20120"], 9);
    EXPECT_EQ(byPrefix["2012"], 90);
    EXPECT_EQ(byPrefix["201"], 900);
  }
}

// The ten prefixes 20110 to 20119 take all 100 keys of "2011", so only row 1 has none. The total
// is 1000 keys from "300" plus those 100.
TEST(BuildPrefixes, APrefixCoveredWhollyByLongerOnesGetsNoKey) {
  std::vector<std::string> prefixes = {"300", "2011"};
  for (int digit = 0; digit <= 9; ++digit) prefixes.push_back("2011" + std::to_string(digit));
  const auto assignment = placing::assignKeys(rowsOf(prefixes));
  EXPECT_EQ(assignment.rowsWithoutKeys, std::vector<std::size_t>{1});
  EXPECT_EQ(assignment.keys.size(), 1000u + 100u);
}

// "999" spans 999000 to 999999 but loses 999999 to the six-digit row, so there are 1 + 1 + 999 =
// 1001 keys and the last belongs to row 1.
TEST(BuildPrefixes, TheFirstAndLastKeys) {
  const auto assignment = placing::assignKeys(rowsOf({"000000", "999999", "999"}));
  EXPECT_EQ(assignment.keys.front(), 0u);
  EXPECT_EQ(assignment.keys.back(), 999999u);
  EXPECT_EQ(assignment.rowOfKey.back(), 1u);
  EXPECT_EQ(assignment.keys.size(), 1001u);
}

TEST(BuildPrefixes, NoRowsNoKeys) {
  const auto assignment = placing::assignKeys({});
  EXPECT_TRUE(assignment.keys.empty());
}

}  // namespace
}  // namespace telgeo::testing
