// The index file's side of the tools: six-digit keys packed into 3 bytes,
// records encoded and decoded byte by byte, and the whole index of a build.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/data_format.h"

namespace telgeo::placing {

using format::PackedKey;

// A six-digit key given as its value (0 to 999999), packed two digits a byte,
// and back; unpacking refuses a byte that is not two decimal digits.
PackedKey packKey(std::uint32_t key);
std::optional<std::uint32_t> unpackKey(std::span<const std::uint8_t, format::kKeySize> bytes);

// 10 to the power `exponent` (0 to 9).
constexpr std::uint32_t powerOfTen(int exponent) {
  std::uint32_t value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

// The key's six digits, leading zeros kept.
std::string keyDigits(std::uint32_t key);

format::IndexRecord encodeIndexRecord(std::uint32_t key, format::EntryAddress address);

// The index of a build: `keys` ascending, `addresses` their entries, laid out
// as a complete tree in level order.
std::string encodeIndex(const std::vector<std::uint32_t>& keys,
                        const std::vector<format::EntryAddress>& addresses);

}  // namespace telgeo::placing
