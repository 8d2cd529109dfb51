// The bytes of data pairs, written out piece by piece, so that a test or a
// fuzz seed shows exactly what the files hold, damage included.
#pragma once

#include <string>

#include "format/data_format.h"

namespace telgeo::testing {

// The three packed-decimal bytes of six digits.
inline std::string packedKey(const std::string& digits) {
  std::string key;
  for (int i = 0; i < format::kKeySize; ++i) {
    key += static_cast<char>(format::packDigitPair(digits[2 * i] - '0', digits[2 * i + 1] - '0'));
  }
  return key;
}

// One 6-byte index record for six digits; `keyLength` is the stored length
// byte, 3 in every record that can match.
inline std::string indexRecord(const std::string& digits, int block, int entry,
                               int keyLength = format::kKeySize) {
  const auto address = format::encodeEntryAddress({block, entry});
  return std::string(1, static_cast<char>(keyLength)) + packedKey(digits) +
         static_cast<char>(address[0]) + static_cast<char>(address[1]);
}

// One entry of a data block: its length byte, then its code bytes.
inline std::string entry(const std::string& codeBytes) {
  return std::string(1, static_cast<char>(codeBytes.size())) + codeBytes;
}

// A whole block: the entries, then zeros up to the block size.
inline std::string block(const std::string& entries) {
  std::string bytes = entries;
  bytes.resize(format::kBlockSize, '\0');
  return bytes;
}

// A complete tree of seven keys in level order, 100000 to 700000, record n
// pointing at entry n+1 of block 0 ...
inline std::string sevenKeyIndex() {
  const char* inLevelOrder[] = {
      "400000", "200000", "600000", "100000", "300000", "500000", "700000"};
  std::string index;
  for (int n = 0; n < 7; ++n) index += indexRecord(inLevelOrder[n], 0, n + 1);
  return index;
}

// ... whose entries are "Place1    K1" to "Place7    K7".
inline std::string sevenEntryBlock() {
  std::string entries;
  for (int n = 1; n <= 7; ++n) {
    entries += entry("Place" + std::to_string(n) + "\xF4K" + std::to_string(n));
  }
  return block(entries);
}

}  // namespace telgeo::testing
