// The index's shape: ranks placed in a complete tree in level order, and
// records encoded byte by byte.
#include "tools/placing/level_order.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/placing/index_records.h"

namespace telgeo::testing {
namespace {

// Row n gives, for each rank of n sorted keys, the record that holds it: for 3 keys rank 1 is the
// root, record 0, with ranks 0 and 2 its children at records 1 and 2; for 8 keys the smallest rank
// sits alone on the fourth level at record 7.
TEST(BuildLevelOrder, SmallTreesPlaceEachRank) {
  const std::vector<std::vector<std::uint32_t>> expected = {
      {},
      {0},
      {1, 0},
      {1, 0, 2},
      {3, 1, 0, 2},
      {3, 1, 4, 0, 2},
      {3, 1, 4, 0, 5, 2},
      {3, 1, 4, 0, 5, 2, 6},
      {7, 3, 1, 4, 0, 5, 2, 6},
  };
  for (std::size_t n = 0; n < expected.size(); ++n) {
    EXPECT_EQ(placing::recordsInTreeOrder(n), expected[n]) << n << " keys";
  }
}

// The lookup's walk over ranks: record r holds the rank placed there.
TEST(BuildLevelOrder, TheWalkFindsEveryRank) {
  for (std::size_t n = 1; n <= 300; ++n) {
    const auto recordOfRank = placing::recordsInTreeOrder(n);
    // Every slot starts at n, a value no rank has, so a slot still at n after filling means two
    // ranks landed on one record.
    std::vector<std::size_t> rankAt(n, n);
    for (std::size_t rank = 0; rank < n; ++rank) rankAt[recordOfRank[rank]] = rank;
    ASSERT_EQ(std::count(rankAt.begin(), rankAt.end(), n), 0) << n << " keys: not a permutation";
    for (std::size_t rank = 0; rank < n; ++rank) {
      std::size_t record = 0;
      int steps = 1;
      while (rankAt[record] != rank) {
        // Children of record r sit at 2r + 1 and 2r + 2, and a smaller rank goes left: a search
        // over a sorted tree stored in level order.
        record = 2 * record + (rank < rankAt[record] ? 1 : 2);
        ++steps;
        ASSERT_LT(record, n) << n << " keys: rank " << rank << " not found";
      }
      // steps counts every record visited, the root included, so it may not exceed the number of
      // levels.
      EXPECT_LE(steps, placing::treeDepth(n));
    }
  }
}

TEST(BuildLevelOrder, DepthIsTheNumberOfLevels) {
  const std::pair<std::size_t, int> cases[] = {
      {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {1000000, 20}};
  for (const auto& [count, depth] : cases) EXPECT_EQ(placing::treeDepth(count), depth) << count;
}

TEST(BuildIndexRecords, KeysPackTwoDigitsAByteAndBack) {
  // Each decimal digit takes one nibble, most significant first: 212555 packs to 0x21 0x25 0x55,
  // and 10203 is packed as 010203.
  const std::pair<std::uint32_t, placing::PackedKey> cases[] = {{212555, {0x21, 0x25, 0x55}},
                                                                {0, {0x00, 0x00, 0x00}},
                                                                {999999, {0x99, 0x99, 0x99}},
                                                                {10203, {0x01, 0x02, 0x03}}};
  for (const auto& [key, packed] : cases) {
    EXPECT_EQ(placing::packKey(key), packed) << key;
    EXPECT_EQ(placing::unpackKey(packed), key) << key;
  }
  EXPECT_EQ(placing::keyDigits(10203), "010203");
}

TEST(BuildIndexRecords, UnpackingRefusesANibblePastNine) {
  // A nibble of 0xA to 0xF is no decimal digit, so unpacking gives an empty result wherever one
  // appears.
  EXPECT_FALSE(placing::unpackKey(placing::PackedKey{0x21, 0x2A, 0x55}));
  EXPECT_FALSE(placing::unpackKey(placing::PackedKey{0xA1, 0x25, 0x55}));
  EXPECT_FALSE(placing::unpackKey(placing::PackedKey{0xFF, 0xFF, 0xFF}));
}

// A record is the length byte 3, three key bytes, then two address bytes: the block's low eight
// bits, then the entry in the low seven bits with the block's ninth bit on top. Block 261 is 256 +
// 5, so 0x05, and entry 127 with that bit set is 0xFF; block 511 gives 0xFF and entry 1 becomes
// 0x81.
TEST(BuildIndexRecords, RecordsCarryBlockAndEntry) {
  EXPECT_EQ(placing::encodeIndexRecord(212555, {3, 5}),
            (format::IndexRecord{0x03, 0x21, 0x25, 0x55, 0x03, 0x05}));
  EXPECT_EQ(placing::encodeIndexRecord(212555, {261, 127}),
            (format::IndexRecord{0x03, 0x21, 0x25, 0x55, 0x05, 0xFF}));
  EXPECT_EQ(placing::encodeIndexRecord(1, {511, 1}),
            (format::IndexRecord{0x03, 0x00, 0x00, 0x01, 0xFF, 0x81}));
}

TEST(BuildIndexRecords, TheIndexIsLaidOutInLevelOrder) {
  // Three sorted keys: the middle one, 200000, takes record 0 and the smaller and larger take
  // records 1 and 2, each keeping its own address.
  const std::string index =
      placing::encodeIndex({100000, 200000, 300000}, {{0, 1}, {0, 2}, {1, 3}});
  const std::string expected = std::string("\x03\x20\x00\x00\x00\x02", 6) +
                               std::string("\x03\x10\x00\x00\x00\x01", 6) +
                               std::string("\x03\x30\x00\x00\x01\x03", 6);
  EXPECT_EQ(index, expected);
}

}  // namespace
}  // namespace telgeo::testing
