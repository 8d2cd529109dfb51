#include "tools/tel-geo-build/prefix_expansion.h"

#include <algorithm>
#include <array>
#include <limits>

#include "tools/placing/index_records.h"

namespace telgeo::placing {
namespace {

constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();

}  // namespace

KeyAssignment assignKeys(const std::vector<LookupRow>& rows) {
  // Shorter prefixes are laid down first and longer ones over them, so each
  // key ends with the longest prefix that begins it.  A table of distinct
  // prefixes writes each key at most once per prefix length.
  constexpr int kLengths = format::kKeyDigits - kShortestPrefixDigits + 1;
  std::array<std::vector<std::uint32_t>, kLengths> rowsOfLength;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    rowsOfLength[static_cast<std::size_t>(rows[row].prefixDigits - kShortestPrefixDigits)]
        .push_back(static_cast<std::uint32_t>(row));
  }
  std::vector<std::uint32_t> ownerOfKey(powerOfTen(format::kKeyDigits), kNoRow);
  for (int length = 0; length < kLengths; ++length) {
    const std::uint32_t span = powerOfTen(format::kKeyDigits - kShortestPrefixDigits - length);
    for (std::uint32_t row : rowsOfLength[static_cast<std::size_t>(length)]) {
      const std::uint32_t first = rows[row].prefix * span;
      std::fill_n(ownerOfKey.begin() + first, span, row);
    }
  }

  KeyAssignment assignment;
  const auto keyCount = static_cast<std::size_t>(
      std::ranges::count_if(ownerOfKey, [](std::uint32_t row) { return row != kNoRow; }));
  assignment.keys.reserve(keyCount);
  assignment.rowOfKey.reserve(keyCount);
  std::vector<bool> rowHasKey(rows.size(), false);
  for (std::uint32_t key = 0; key < ownerOfKey.size(); ++key) {
    const std::uint32_t row = ownerOfKey[key];
    if (row == kNoRow) continue;
    assignment.keys.push_back(key);
    assignment.rowOfKey.push_back(row);
    rowHasKey[row] = true;
  }
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (!rowHasKey[row]) assignment.rowsWithoutKeys.push_back(row);
  }
  return assignment;
}

}  // namespace telgeo::placing
