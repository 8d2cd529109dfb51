// The walk's rule, on in-memory records: the order of a key against a record
// and where a walk from the root ends.
#include "format/data_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace telgeo::format {
namespace {

IndexRecord record(std::uint8_t length, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return {length, a, b, c, 0, 0};
}

TEST(DataFormat, KeyComparesWithTheRecordAsALengthPrefixedString) {
  const PackedKey key = {0x21, 0x25, 0x55};
  struct Case {
    IndexRecord stored;
    int order;  // of the key against the record
  };
  const Case cases[] = {
      {record(3, 0x21, 0x25, 0x55), 0},
      {record(3, 0x21, 0x25, 0x56), -1},
      {record(3, 0x21, 0x25, 0x54), 1},
      {record(3, 0x99, 0x00, 0x00), -1},
      {record(3, 0x7F, 0x00, 0x00), -1},
      {record(3, 0x00, 0xFF, 0xFF), 1},
      // Shorter stored keys: equal over the common bytes, the key sorts after.
      {record(0, 0x00, 0x00, 0x00), 1},
      {record(2, 0x21, 0x25, 0x00), 1},
      {record(2, 0x21, 0x26, 0x00), -1},
      // Longer stored keys: the key sorts first, and bytes past 3 are never read.
      {record(4, 0x21, 0x25, 0x55), -1},
      {record(255, 0x21, 0x25, 0x55), -1},
      {record(255, 0x21, 0x25, 0x54), 1},
  };
  for (const Case& c : cases) {
    const int order = compareKeyWithRecord(key, c.stored);
    EXPECT_EQ((order > 0) - (order < 0), c.order)
        << "length " << int{c.stored[0]} << ", key bytes " << std::hex << int{c.stored[1]} << ' '
        << int{c.stored[2]} << ' ' << int{c.stored[3]};
  }
}

// A complete tree of seven keys 10 to 70 (packed as 00 00 10 ...), and
// the records each walk reads.
struct Walked {
  WalkEnd end;
  std::vector<std::int64_t> read;
};

Walked walk(std::uint8_t lastByte, std::int64_t count) {
  static const std::vector<IndexRecord> tree = {record(3, 0, 0, 0x40),
                                                record(3, 0, 0, 0x20),
                                                record(3, 0, 0, 0x60),
                                                record(3, 0, 0, 0x10),
                                                record(3, 0, 0, 0x30),
                                                record(3, 0, 0, 0x50),
                                                record(3, 0, 0, 0x70)};
  Walked walked;
  walked.end = walkIndex(PackedKey{0, 0, lastByte}, count, [&](std::int64_t n) {
    walked.read.push_back(n);
    return IndexRecordBytes(tree.at(static_cast<std::size_t>(n)));
  });
  return walked;
}

TEST(DataFormat, WalkReadsOneRecordPerLevelAndStopsAtTheCount) {
  struct Case {
    std::uint8_t key;
    std::int64_t count;
    bool found;
    std::int64_t record;
    std::vector<std::int64_t> read;
  };
  const Case cases[] = {
      {0x40, 7, true, 0, {0}},  // the root: one read
      {0x50, 7, true, 5, {0, 2, 5}},
      {0x05, 7, false, 3, {0, 1, 3}},  // less than all: 7 is never read
      {0x75, 7, false, 6, {0, 2, 6}},  // greater than all: 14 is never read
      {0x35, 7, false, 4, {0, 1, 4}},
      {0x10, 1, false, 0, {0}},       // one record: one read
      {0x10, 4, true, 3, {0, 1, 3}},  // a tree cut short after record 3
      {0x30, 4, false, 1, {0, 1}},    // record 4 lies past the count
  };
  for (const Case& c : cases) {
    const Walked walked = walk(c.key, c.count);
    EXPECT_EQ(walked.end.found, c.found) << "key " << int{c.key} << " in " << c.count;
    EXPECT_EQ(walked.end.record, c.record) << "key " << int{c.key} << " in " << c.count;
    EXPECT_EQ(walked.read, c.read) << "key " << int{c.key} << " in " << c.count;
  }
}

TEST(DataFormat, WalkReadsTheRootOfAnEmptyIndex) {
  std::int64_t reads = 0;
  const IndexRecord root = record(3, 0, 0, 0x40);
  walkIndex(PackedKey{0, 0, 0x10}, 0, [&](std::int64_t) {
    ++reads;
    return IndexRecordBytes(root);
  });
  EXPECT_EQ(reads, 1) << "the lookup's first read is what fails on an empty index";
}

}  // namespace
}  // namespace telgeo::format
