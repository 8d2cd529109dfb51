// Reading a pair back the way the lookup reads it, from whatever producer,
// and judging every index record.  A key is sound when the lookup would find
// it with its text: the lookup's walk from the root stops at its record (the
// walk stops at the first equal key on its path, comparing the key length and
// key as a length-prefixed string), its block lies whole in the data file, and
// its entry lies within the chain of its block and decodes to 12 characters.
// Every other record gives a finding that names its record number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lookup/data_format.h"
#include "tools/data_blocks.h"

namespace telgeo::tools {

enum class FindingKind {
  kEmptyIndex,
  kPartialIndexRecord,    // bytes after the last whole index record
  kPartialDataBlock,      // bytes after the last whole data block
  kKeyNotPacked,          // not 3 bytes of packed decimal
  kOutOfTreeOrder,        // the lookup's walk for the key ends elsewhere
  kBlockPastData,         // the block does not lie whole in the data file
  kEntryPastBlockEntries, // the block's chain ends before the entry
  kEntryRunsPastBlock,    // the entry, or one before it, runs past the block
  kNotTwelveCharacters,   // the entry decodes to another length
};

struct Finding {
  FindingKind kind;
  std::int64_t record;  // the index record it concerns, or -1 for a whole file
  std::string message;
};

// A number for every entry a pair can address, block by block, for tables
// kept per entry: many keys share one.
inline constexpr std::size_t kEntrySlots =
    static_cast<std::size_t>(format::kMaxBlocks) * (format::kMaxEntryNumber + 1);
constexpr std::size_t entrySlot(format::EntryAddress address) {
  return static_cast<std::size_t>(address.block) * (format::kMaxEntryNumber + 1) +
         static_cast<std::size_t>(address.entry);
}

struct SoundKey {
  std::uint32_t key;
  LocationText text;
  format::EntryAddress address;  // its entry, numbered from 1
};

struct PairReport {
  std::vector<SoundKey> soundKeys;  // ascending by key
  std::vector<Finding> findings;    // file findings first, then by record
  std::size_t records = 0;          // whole index records
};

// Judges half the records on a second thread, when one can be had.
PairReport verifyPair(std::span<const std::uint8_t> index, std::span<const std::uint8_t> data);

// Reads the pair in `directory` whole and judges it.  Both files are tried
// before a Failure names each one that cannot be read.
PairReport verifyPairIn(const std::string& directory);

}  // namespace telgeo::tools
