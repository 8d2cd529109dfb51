// The shape of the index: a complete binary search tree stored in level
// order (record n's children are 2n+1 and 2n+2), filled so that an in-order
// walk visits the keys in ascending order.  Complete, it is as shallow as n
// records allow, and the lookup's walk finds every key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telgeo::placing {

// Calls visit(record) for every record of a tree of `count` records, in tree
// order (left subtree, record, right subtree), which is the order of the
// ranks: an in-order walk of the implicit tree, whose stack holds the records
// whose left subtree is being visited.
template <typename Visit>
void forEachRecordInTreeOrder(std::size_t count, Visit&& visit) {
  std::vector<std::size_t> pending;
  std::size_t record = 0;
  while (record < count || !pending.empty()) {
    for (; record < count; record = 2 * record + 1) pending.push_back(record);
    record = pending.back();
    pending.pop_back();
    visit(record);
    record = 2 * record + 2;
  }
}

// The records of a tree of `count` records in tree order: for each rank (0
// for the smallest key) the record number that holds it.
std::vector<std::uint32_t> recordsInTreeOrder(std::size_t count);

// The number of levels of the tree of `count` records: 0 for none.
int treeDepth(std::size_t count);

}  // namespace telgeo::placing
