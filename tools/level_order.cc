#include "tools/level_order.h"

namespace telgeo::tools {

std::vector<std::uint32_t> levelOrderRecords(std::size_t count) {
  std::vector<std::uint32_t> recordOfRank(count);
  // An in-order walk of the implicit tree; the stack holds the records whose
  // left subtree is being visited.
  std::vector<std::size_t> pending;
  std::size_t rank = 0;
  std::size_t record = 0;
  while (record < count || !pending.empty()) {
    while (record < count) {
      pending.push_back(record);
      record = 2 * record + 1;
    }
    record = pending.back();
    pending.pop_back();
    recordOfRank[rank++] = static_cast<std::uint32_t>(record);
    record = 2 * record + 2;
  }
  return recordOfRank;
}

int treeDepth(std::size_t count) {
  int depth = 0;
  while (count > 0) {
    ++depth;
    count >>= 1;
  }
  return depth;
}

}  // namespace telgeo::tools
