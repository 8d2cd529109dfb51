// The two data files of a telephone prefix lookup, described once for the
// lookup that reads them and for the tools that make and check them.
//
// Both files lie in one directory under fixed names and are never written by
// the lookup.
//
// The index file, "tel-geo.ndx", is a sequence of 6-byte records from offset
// 0; record n lies at offset 6n, and a trailing partial record does not count.
//
//   offset 0   key length: 3 in every record that can match
//   offset 1   key: 3 bytes of packed decimal, the six digits of area code and
//              exchange two to a byte, earlier digit in the high nibble
//              ("212555" is 0x21 0x25 0x55), so byte order is numeric order
//   offset 4   block byte: bits 0 to 7 of the block number
//   offset 5   entry byte: bits 0 to 6 the entry number, bit 7 bit 8 of the
//              block number
//
// Bytes 0 to 3 compare as a length-prefixed string: byte by byte over the
// common length, then the shorter one first.  The records form a binary search
// tree in level order: record 0 is the root and the children of record n are
// records 2n+1 (lesser keys) and 2n+2 (greater keys).  A lookup reads one
// record per level and never loads the index.  walkIndex below is that walk,
// the one rule by which every reader of the index finds a key.
//
// The data file, "tel-geo.dat", is a sequence of 1024-byte blocks, block b at
// offset 1024b, at most 512 of them.  A block is a chain of entries from its
// first byte, with no header and no gaps:
//
//   length L (1 byte), then L code bytes
//
// Entry numbers count from 1 (0 also names the first entry); a block holds at
// most 127.  A code byte of 0 to 240 is that character of code page 437; 241
// to 255 is a run of 1 to 15 blanks.  Every entry decodes to a 12-character
// location: a place name padded with blanks to 10 characters, then a 2-letter
// state or province code.  Whatever follows the last entry of a block is
// zero.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace telgeo::format {

inline constexpr char kIndexFileName[] = "tel-geo.ndx";
inline constexpr char kDataFileName[] = "tel-geo.dat";

// Index records.
inline constexpr int kIndexRecordSize = 6;
inline constexpr int kKeyLengthOffset = 0;
inline constexpr int kKeyOffset = 1;
inline constexpr int kKeySize = 3;
inline constexpr int kBlockByteOffset = 4;
inline constexpr int kEntryByteOffset = 5;
inline constexpr int kKeyDigits = 2 * kKeySize;

using IndexRecord = std::array<std::uint8_t, kIndexRecordSize>;
using PackedKey = std::array<std::uint8_t, kKeySize>;
using IndexRecordBytes = std::span<const std::uint8_t, kIndexRecordSize>;

// Where an index record points: a block of the data file and an entry in it.
inline constexpr std::uint8_t kEntryNumberMask = 0x7F;
inline constexpr std::uint8_t kBlockHighBit = 0x80;
inline constexpr int kMaxBlocks = 512;
inline constexpr int kMaxEntryNumber = 127;

// Data blocks and their entries.
inline constexpr int kBlockSize = 1024;
inline constexpr int kLocationLength = 12;
inline constexpr int kPlaceLength = 10;
inline constexpr int kCodeLength = kLocationLength - kPlaceLength;
inline constexpr std::uint8_t kLastCharacterCode = 240;
inline constexpr int kMaxBlankRun = 255 - kLastCharacterCode;
inline constexpr std::uint8_t kBlank = ' ';

// One byte of packed decimal from two digit values 0 to 9, and back.
constexpr std::uint8_t packDigitPair(int high, int low) {
  return static_cast<std::uint8_t>(high * 16 + low);
}
constexpr int highDigit(std::uint8_t packed) { return packed >> 4; }
constexpr int lowDigit(std::uint8_t packed) { return packed & 0x0F; }
constexpr bool isPackedDecimal(std::uint8_t packed) {
  return highDigit(packed) <= 9 && lowDigit(packed) <= 9;
}

// A block number (0 to 511) and entry number (0 to 127) as the last two bytes
// of an index record, and back.
struct EntryAddress {
  int block = 0;
  int entry = 0;
};

constexpr std::array<std::uint8_t, 2> encodeEntryAddress(EntryAddress address) {
  return {static_cast<std::uint8_t>(address.block & 0xFF),
          static_cast<std::uint8_t>((address.entry & kEntryNumberMask) |
                                    (address.block > 0xFF ? kBlockHighBit : 0))};
}
constexpr EntryAddress decodeEntryAddress(std::uint8_t blockByte, std::uint8_t entryByte) {
  return {blockByte + ((entryByte & kBlockHighBit) ? 256 : 0), entryByte & kEntryNumberMask};
}

// The code byte for a run of `blanks` blanks (1 to 15), and back.
constexpr std::uint8_t blankRunCode(int blanks) {
  return static_cast<std::uint8_t>(kLastCharacterCode + blanks);
}
constexpr bool isBlankRun(std::uint8_t code) { return code > kLastCharacterCode; }
constexpr int blankRunLength(std::uint8_t code) { return code - kLastCharacterCode; }

// The order of a searched key against an index record: bytes 0 to 3 of the
// record taken as a length-prefixed string.  Only the common length is read,
// so a damaged length byte changes the order, never what is read.
constexpr int compareKeyWithRecord(const PackedKey& key, IndexRecordBytes record) {
  const int storedLength = record[kKeyLengthOffset];
  if (storedLength >= kKeySize) {
    // All three key bytes are compared, as big-endian numbers, which order
    // as the bytes do; equal, the longer record sorts after the key.
    const auto number = [](std::uint8_t high, std::uint8_t middle, std::uint8_t low) {
      return (std::uint32_t{high} << 16) | (std::uint32_t{middle} << 8) | low;
    };
    const std::uint32_t searched = number(key[0], key[1], key[2]);
    const std::uint32_t stored =
        number(record[kKeyOffset], record[kKeyOffset + 1], record[kKeyOffset + 2]);
    if (searched != stored) return searched < stored ? -1 : 1;
    return storedLength == kKeySize ? 0 : -1;
  }
  // A shorter stored key: compared over its length, then the key, being
  // longer, sorts after it.
  for (int i = 0; i < storedLength; ++i) {
    const std::uint8_t stored = record[static_cast<std::size_t>(kKeyOffset + i)];
    const std::uint8_t searched = key[static_cast<std::size_t>(i)];
    if (searched != stored) return searched < stored ? -1 : 1;
  }
  return 1;
}

// Where a walk for a key stands: at the record it reads next, or, once it
// has ended, at the record whose key was equal (found) or at the last record
// it read before its next step left the tree.
struct WalkEnd {
  bool found = false;
  std::int64_t record = 0;
};

// One step of the walk over an index of `recordCount` records: compares the
// key with `record`, the bytes of record `at.record`, and either ends the walk
// there (false) or moves `at` to the child the order names (true).  Record
// numbers are worked out in 64 bits: a child at or past the count ends the
// walk, so no number ever needs more than twice the count.
constexpr bool stepWalk(const PackedKey& key, IndexRecordBytes record, std::int64_t recordCount,
                        WalkEnd& at) {
  const int order = compareKeyWithRecord(key, record);
  if (order == 0) {
    at.found = true;
    return false;
  }
  const std::int64_t child = 2 * at.record + (order < 0 ? 1 : 2);
  if (child >= recordCount) return false;
  at.record = child;
  return true;
}

// The walk from the root for `key`: `readRecord(n)` yields the bytes of
// record n.  Record 0 is read whatever the count, so an empty index fails at
// its first read.
template <typename ReadRecord>
constexpr WalkEnd walkIndex(const PackedKey& key, std::int64_t recordCount,
                            ReadRecord&& readRecord) {
  WalkEnd at;
  while (stepWalk(key, readRecord(at.record), recordCount, at)) {
  }
  return at;
}

}  // namespace telgeo::format
