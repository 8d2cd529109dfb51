/*
 * Orders byte strings by unsigned bytes, with a proper prefix sorting first, and returns -1, 0 or
 * 1.
 */
#include "runtime/short_string.h"

namespace telgeo {

int compareBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace telgeo
