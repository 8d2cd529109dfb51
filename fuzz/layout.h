// How the fuzz targets read their input bytes, shared with the seed generator
// so that the seeds say what the targets will make of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"

namespace telgeo::fuzz {

// Takes bytes off the front of the input; past its end everything reads as
// zero or empty, so that every input means something.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}
  explicit Cursor(std::string_view bytes) : rest_(bytes) {}

  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return b;
  }
  std::uint16_t word() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }
  std::string bytes(std::size_t n) {
    const std::string_view taken = rest_.substr(0, n);
    rest_.remove_prefix(taken.size());
    return std::string(taken);
  }
  // Exactly n bytes, zeros past the end.
  std::string padded(std::size_t n) {
    std::string taken = bytes(n);
    taken.resize(n, '\0');
    return taken;
  }
  std::string rest() { return bytes(rest_.size()); }

 private:
  std::string_view rest_;
};

// fuzz_lookup's input:
//   flags    bits 0-1 how the key comes (kKey... below), bit 2 no data file,
//            bit 3 no index file
//   key      3 bytes (kKeyDigits, kKeyTwoWords: each nibble taken modulo 10
//            is a digit), or a length byte and that many bytes (kKeyArguments:
//            arguments separated by NUL; kKeyDialogue: standard input)
//   2 bytes  index length, little-endian (cut to what is left)
//   2 bytes  blocks of zeros before the data bytes, little-endian, modulo 512
//   index bytes, then data bytes to the end
enum KeyMode : std::uint8_t {
  kKeyDigits = 0,     // one argument of six digits
  kKeyTwoWords = 1,   // area code and exchange as two arguments
  kKeyArguments = 2,  // arbitrary arguments
  kKeyDialogue = 3,   // no arguments; the answers on standard input
};
inline constexpr std::uint8_t kNoDataFile = 0x04;
inline constexpr std::uint8_t kNoIndexFile = 0x08;

inline std::vector<std::string> splitAtNul(std::string_view bytes) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : bytes) {
    if (c == '\0') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

inline std::string digitsOf(std::string_view packed) {
  std::string digits;
  for (unsigned char b : packed) {
    digits += static_cast<char>('0' + (b >> 4) % 10);
    digits += static_cast<char>('0' + (b & 0x0F) % 10);
  }
  return digits;
}

inline RunRequest lookupRequest(Cursor in) {
  RunRequest request;
  const std::uint8_t flags = in.byte();
  switch (flags & 3) {
    case kKeyDigits:
      request.args = {digitsOf(in.padded(3))};
      break;
    case kKeyTwoWords: {
      const std::string digits = digitsOf(in.padded(3));
      request.args = {digits.substr(0, 3), digits.substr(3)};
      break;
    }
    case kKeyArguments:
      request.args = splitAtNul(in.bytes(in.byte()));
      break;
    default:
      request.input = in.bytes(in.byte());
      break;
  }
  const std::size_t indexLength = in.word();
  const std::size_t holeBlocks = in.word() % 512;
  request.files.hasData = (flags & kNoDataFile) == 0;
  request.files.hasIndex = (flags & kNoIndexFile) == 0;
  request.files.index = in.bytes(indexLength);
  request.files.dataOffset = holeBlocks * 1024;
  request.files.data = in.rest();
  return request;
}

// fuzz_dump_verifier's input:
//   flags    bit 0: sort the whole index records by key and lay them out as
//            a complete tree in level order, so that most keys can be found
//   2 bytes  index length, 2 bytes blocks of zeros before the data, as above
//   index bytes, then data bytes to the end
inline constexpr std::uint8_t kArrangeIndex = 0x01;

// Record n of a complete tree in level order takes the n-th key of an
// in-order walk.
inline void placeInOrder(std::size_t node, std::size_t count, std::size_t& next,
                         std::vector<std::size_t>& rankOfRecord) {
  if (node >= count) return;
  placeInOrder(2 * node + 1, count, next, rankOfRecord);
  rankOfRecord[node] = next++;
  placeInOrder(2 * node + 2, count, next, rankOfRecord);
}

inline std::string arrangedIndex(const std::string& index) {
  const std::size_t count = index.size() / 6;
  std::vector<std::string> records;
  for (std::size_t n = 0; n < count; ++n) records.push_back(index.substr(6 * n, 6));
  // By key bytes, then key length: the order of the lookup's walk for keys
  // whose length byte is 3.
  std::stable_sort(records.begin(), records.end(), [](const std::string& a, const std::string& b) {
    const int order = a.compare(1, 3, b, 1, 3);
    if (order != 0) return order < 0;
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  });
  std::vector<std::size_t> rankOfRecord(count);
  std::size_t next = 0;
  placeInOrder(0, count, next, rankOfRecord);
  std::string arranged;
  for (std::size_t n = 0; n < count; ++n) arranged += records[rankOfRecord[n]];
  return arranged + index.substr(6 * count);
}

inline PairFiles pairOf(Cursor in) {
  const std::uint8_t flags = in.byte();
  const std::size_t indexLength = in.word();
  const std::size_t holeBlocks = in.word() % 512;
  PairFiles files;
  files.hasIndex = files.hasData = true;
  files.index = in.bytes(indexLength);
  if (flags & kArrangeIndex) files.index = arrangedIndex(files.index);
  files.dataOffset = holeBlocks * 1024;
  files.data = in.rest();
  return files;
}

// fuzz_key_entry's input: a byte whose value modulo 5 is the number of
// arguments, that many arguments each ended by a NUL (the last may end with
// the input), and standard input to the end.  No data files.
inline RunRequest keyEntryRequest(std::string_view bytes) {
  RunRequest request;
  const std::size_t count = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 5;
  if (!bytes.empty()) bytes.remove_prefix(1);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t end = bytes.find('\0');
    request.args.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  request.input = std::string(bytes);
  return request;
}

}  // namespace telgeo::fuzz
