/*
 * Encodes keys and index records. packKey and unpackKey convert a six-digit key to and from packed
 * decimal, and keyDigits prints a key with its leading zeros. encodeIndex writes each key's record
 * at the slot that the key's rank takes in the level-order tree.
 */
#include "tools/placing/index_records.h"

#include <algorithm>

#include "tools/placing/level_order.h"

namespace telgeo::placing {

PackedKey packKey(std::uint32_t key) {
  PackedKey packed{};
  // Bytes are filled from the last one, two decimal digits at a time, so 123456 packs as the digit
  // pairs 12, 34, 56. Digits above the sixth are dropped.
  for (int byte = format::kKeySize - 1; byte >= 0; --byte) {
    const int low = static_cast<int>(key % 10);
    const int high = static_cast<int>(key / 10 % 10);
    key /= 100;
    packed[static_cast<std::size_t>(byte)] = format::packDigitPair(high, low);
  }
  return packed;
}

std::optional<std::uint32_t> unpackKey(std::span<const std::uint8_t, format::kKeySize> bytes) {
  std::uint32_t key = 0;
  for (std::uint8_t byte : bytes) {
    // A single byte that is not two decimal digits makes the whole key unreadable.
    if (!format::isPackedDecimal(byte)) return std::nullopt;
    key = key * 100 +
          static_cast<std::uint32_t>(format::highDigit(byte) * 10 + format::lowDigit(byte));
  }
  return key;
}

std::string keyDigits(std::uint32_t key) {
  std::string digits(format::kKeyDigits, '0');
  for (int at = format::kKeyDigits - 1; at >= 0; --at) {
    digits[static_cast<std::size_t>(at)] = static_cast<char>('0' + key % 10);
    key /= 10;
  }
  return digits;
}

format::IndexRecord encodeIndexRecord(std::uint32_t key, format::EntryAddress address) {
  format::IndexRecord record{};
  record[format::kKeyLengthOffset] = format::kKeySize;
  const PackedKey packed = packKey(key);
  std::copy(packed.begin(), packed.end(), record.begin() + format::kKeyOffset);
  const auto addressBytes = format::encodeEntryAddress(address);
  record[format::kBlockByteOffset] = addressBytes[0];
  record[format::kEntryByteOffset] = addressBytes[1];
  return record;
}

std::string encodeIndex(const std::vector<std::uint32_t>& keys,
                        const std::vector<format::EntryAddress>& addresses) {
  const std::vector<std::uint32_t> recordOfRank = recordsInTreeOrder(keys.size());
  std::string index(keys.size() * format::kIndexRecordSize, '\0');
  // Keys are taken by rank, and recordOfRank sends each rank to its tree slot, so an ascending key
  // list comes out as a search tree.
  for (std::size_t rank = 0; rank < keys.size(); ++rank) {
    const format::IndexRecord record = encodeIndexRecord(keys[rank], addresses[rank]);
    std::copy(
        record.begin(),
        record.end(),
        index.begin() + static_cast<std::ptrdiff_t>(recordOfRank[rank]) * format::kIndexRecordSize);
  }
  return index;
}

}  // namespace telgeo::placing
