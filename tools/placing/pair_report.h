// What reading a pair back finds: the keys the lookup would answer, with
// their locations, and a finding for everything else.  The verifier
// (tools/placing/pair_verifier.h) makes it, and the dump lists it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/data_format.h"
#include "tools/placing/location.h"

namespace telgeo::placing {

enum class FindingKind {
  kEmptyIndex,
  kPartialIndexRecord,     // bytes after the last whole index record
  kPartialDataBlock,       // bytes after the last whole data block
  kKeyNotPacked,           // not 3 bytes of packed decimal
  kOutOfTreeOrder,         // the lookup's walk for the key ends elsewhere
  kBlockPastData,          // the block does not lie whole in the data file
  kEntryPastBlockEntries,  // the block's chain ends before the entry
  kEntryRunsPastBlock,     // the entry, or one before it, runs past the block
  kNotTwelveCharacters,    // the entry decodes to another length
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
  Location text;
  format::EntryAddress address;  // its entry, numbered from 1
};

struct PairReport {
  std::vector<SoundKey> soundKeys;  // ascending by key
  std::vector<Finding> findings;    // file findings first, then by record
  std::size_t records = 0;          // whole index records
};

}  // namespace telgeo::placing
