/*
 * Expands one entry into location text. The whole block is read into memory, the entry is found by
 * walking the length-prefixed chain from the block's first byte, and its code bytes become
 * characters, with blank-run bytes widened into blanks. Every byte read goes through byteAt.
 */
#include "lookup/decoder.h"

#include <array>
#include <cstdint>

#include "format/data_format.h"

namespace telgeo {
namespace {

constexpr std::uint16_t kDecoderSegment = 0x0013;
constexpr CheckSite kArgumentSite{kDecoderSegment, 0x0010};
constexpr CheckSite kBlockReadSite{kDecoderSegment, 0x0020};
constexpr CheckSite kSkipSite{kDecoderSegment, 0x0030};
constexpr CheckSite kLengthSite{kDecoderSegment, 0x0040};
constexpr CheckSite kCodeByteSite{kDecoderSegment, 0x0050};

using LocationBlock = std::array<std::uint8_t, format::kBlockSize>;

// The byte at 1-based `position` of the block; every position read is checked,
// so no chain, however it is damaged, reads beyond the block.
std::uint8_t byteAt(const LocationBlock& block, int position, CheckSite site) {
  checkRange(position, 1, format::kBlockSize, site);
  return block[static_cast<std::size_t>(position - 1)];
}

}  // namespace

LocationText decodeEntry(RecordFile& dataFile, int blockNumber, int entryNumber) {
  checkRange(blockNumber, 0, format::kMaxBlocks - 1, kArgumentSite);
  checkRange(entryNumber, 0, format::kMaxEntryNumber, kArgumentSite);

  LocationBlock block;
  seekRecord(dataFile, blockNumber);
  readRecord(dataFile, block, kBlockReadSite);

  std::int16_t position = 1;
  // Each skipped entry advances past its length byte and its L code bytes. With lengths 5 and 7,
  // entry 3 starts at 1+6=7, then at 7+8=15; entries 0 and 1 skip nothing.
  for (int skipped = 1; skipped < entryNumber; ++skipped) {
    position = static_cast<std::int16_t>(position + byteAt(block, position, kSkipSite) + 1);
  }

  LocationText text;
  const int entryLength = byteAt(block, position, kLengthSite);
  for (int i = 1; i <= entryLength; ++i) {
    // Code bytes sit at positions position+1 to position+L, so a length of 0 yields empty text.
    const std::uint8_t code = byteAt(block, position + i, kCodeByteSite);
    if (format::isBlankRun(code)) {
      for (int blank = 0; blank < format::blankRunLength(code); ++blank) {
        appendChar(text, format::kBlank);
      }
    } else {
      appendChar(text, code);
    }
  }
  return text;
}

}  // namespace telgeo
