// The walk down the level-order index: what it finds, when it gives up, and
// which records it may read.  A read past the last record would stop the run
// with code 100, so a plain "not found" also proves the walk stayed inside.
#include <gtest/gtest.h>

#include "tests/lookup/pair_fixture.h"
#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

struct Case {
  const char* name;
  std::string key;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class IndexSearch : public ::testing::TestWithParam<Case> {};

TEST_P(IndexSearch, WalksTheLevelOrderTree) {
  TempDir dir;
  writePair(dir, sevenKeyIndex(), sevenEntryBlock());
  RunResult result = lookUp(dir, {GetParam().key});
  EXPECT_EQ(result.out, GetParam().expected);
  EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    SevenKeys, IndexSearch,
    ::testing::Values(Case{"Root", "400000", locationLines("Place1    K1")},
                      Case{"LeftLeaf", "100000", locationLines("Place4    K4")},
                      Case{"InnerRight", "600000", locationLines("Place3    K3")},
                      Case{"RightmostLeaf", "700000", locationLines("Place7    K7")},
                      Case{"LessThanEveryKey", "000000", kNotFoundLines},
                      Case{"GreaterThanEveryKey", "999999", kNotFoundLines},
                      Case{"BetweenTwoKeys", "350000", kNotFoundLines}),
    CaseName());

TEST(IndexSearchFile, OneRecordThatDiffersIsNotFound) {
  TempDir dir;
  writePair(dir, indexRecord("212555", 0, 1), block(entry("X")));
  EXPECT_EQ(lookUp(dir, {"212556"}).out, kNotFoundLines);
}

TEST(IndexSearchFile, TrailingPartialRecordIsNeverRead) {
  TempDir dir;
  // 13 bytes: two records and one stray byte.  The walk goes right of the
  // root to record 2, which does not exist, and must stop there.
  writePair(
      dir, indexRecord("200000", 0, 1) + indexRecord("100000", 0, 1) + "\x03", block(entry("X")));
  RunResult result = lookUp(dir, {"300000"});
  EXPECT_EQ(result.out, kNotFoundLines);
  EXPECT_EQ(result.status, 0);
}

TEST(IndexSearchFile, KeyLengthByteTakesPartInTheOrder) {
  TempDir dir;
  // The root's stored key is empty, so every key is greater: the walk goes
  // right, to the record that matches.
  std::string root = indexRecord("212555", 0, 1);
  root[0] = 0;
  writePair(dir,
            root + indexRecord("000000", 0, 1) + indexRecord("212555", 0, 2),
            block(entry("Wrong") + entry("Right\xF5RR")));
  EXPECT_EQ(lookUp(dir, {"212555"}).out, locationLines("Right     RR"));
}

TEST(IndexSearchFile, KeyLongerThanThreeBytesNeverMatches) {
  TempDir dir;
  std::string root = indexRecord("212555", 0, 1);
  root[0] = '\xC8';  // 200: equal over three bytes, so the key sorts before it
  writePair(dir, root, block(entry("X")));
  EXPECT_EQ(lookUp(dir, {"212555"}).out, kNotFoundLines);
}

TEST(IndexSearchFile, HighBitOfTheEntryByteAddsBlock256) {
  struct Address {
    int blockByte, entryByte;
    int block, entry;
  };
  const Address cases[] = {{5, 0x83, 261, 3}, {0, 0x80, 256, 1}, {255, 0xFF, 511, 127}};
  for (const Address& c : cases) {
    TempDir dir;
    std::string record = indexRecord("212555", 0, 0);
    record[4] = static_cast<char>(c.blockByte);
    record[5] = static_cast<char>(c.entryByte);
    std::string entries;
    for (int e = 1; e <= c.entry; ++e) entries += entry(e == c.entry ? "Found\xF5OK" : "x");
    std::string data(static_cast<std::size_t>(c.block) * format::kBlockSize, '\0');
    data += block(entries);
    writePair(dir, record, data);
    EXPECT_EQ(lookUp(dir, {"212555"}).out, locationLines("Found     OK"))
        << "block " << c.block << " entry " << c.entry;
  }
}

}  // namespace
}  // namespace telgeo::testing
