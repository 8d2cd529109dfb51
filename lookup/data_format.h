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
// record per level and never loads the index.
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

#include <array>
#include <cstdint>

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

// Where an index record points: a block of the data file and an entry in it.
inline constexpr std::uint8_t kEntryNumberMask = 0x7F;
inline constexpr std::uint8_t kBlockHighBit = 0x80;
inline constexpr int kMaxBlocks = 512;
inline constexpr int kMaxEntryNumber = 127;

// Data blocks and their entries.
inline constexpr int kBlockSize = 1024;
inline constexpr int kMaxEntryLength = 255;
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
constexpr EntryAddress decodeEntryAddress(std::uint8_t blockByte,
                                          std::uint8_t entryByte) {
  return {blockByte + ((entryByte & kBlockHighBit) ? 256 : 0),
          entryByte & kEntryNumberMask};
}

// The code byte for a run of `blanks` blanks (1 to 15), and back.
constexpr std::uint8_t blankRunCode(int blanks) {
  return static_cast<std::uint8_t>(kLastCharacterCode + blanks);
}
constexpr bool isBlankRun(std::uint8_t code) { return code > kLastCharacterCode; }
constexpr int blankRunLength(std::uint8_t code) { return code - kLastCharacterCode; }

}  // namespace telgeo::format
