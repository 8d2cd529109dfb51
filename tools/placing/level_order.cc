/*
 * Turns the tree-order walk into a table from rank to record, and counts tree levels.
 */
#include "tools/placing/level_order.h"

namespace telgeo::placing {

std::vector<std::uint32_t> recordsInTreeOrder(std::size_t count) {
  std::vector<std::uint32_t> recordOfRank;
  recordOfRank.reserve(count);
  forEachRecordInTreeOrder(count, [&recordOfRank](std::size_t record) {
    recordOfRank.push_back(static_cast<std::uint32_t>(record));
  });
  return recordOfRank;
}

int treeDepth(std::size_t count) {
  int depth = 0;
  // Counts the bits of count: 6 records (binary 110) give depth 3, and 0 gives 0.
  while (count > 0) {
    ++depth;
    count >>= 1;
  }
  return depth;
}

}  // namespace telgeo::placing
