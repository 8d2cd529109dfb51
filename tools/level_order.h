// The shape of the index: a complete binary search tree stored in level
// order (record n's children are 2n+1 and 2n+2), filled so that an in-order
// walk visits the keys in ascending order.  Complete, it is as shallow as n
// records allow, and the lookup's walk finds every key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telgeo::tools {

// For each rank (0 for the smallest key) the record number that holds it.
std::vector<std::uint32_t> levelOrderRecords(std::size_t count);

// The number of levels of the tree of `count` records: 0 for none.
int treeDepth(std::size_t count);

}  // namespace telgeo::tools
