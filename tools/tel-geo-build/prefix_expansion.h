// From prefixes to keys: a prefix shorter than six digits stands for every
// six-digit key that begins with it and that no longer prefix of the table
// covers, so the longest prefix that begins a key wins it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tables/lookup_table.h"

namespace telgeo::placing {

struct KeyAssignment {
  std::vector<std::uint32_t> keys;           // six-digit keys as numbers, ascending
  std::vector<std::uint32_t> rowOfKey;       // for each key, its row in the table
  std::vector<std::size_t> rowsWithoutKeys;  // rows every key of which a longer prefix took
};

// `rows` must hold no prefix twice.
KeyAssignment assignKeys(const std::vector<LookupRow>& rows);

}  // namespace telgeo::placing
