/*
 * Packs location texts into data-file entries and lays those entries into fixed-size blocks.
 * packBlankRuns and expandBlankRuns convert between text and code bytes. encodeEntry puts a length
 * byte in front of the codes. layOutBlocks sorts the stored locations by text and fills blocks in
 * that order, recording each location's block and entry number.
 */
#include "tools/placing/data_blocks.h"

#include <algorithm>
#include <numeric>

namespace telgeo::placing {

std::string packBlankRuns(std::span<const std::uint8_t> text) {
  std::string codes;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != format::kBlank) {
      codes += static_cast<char>(text[at++]);
      continue;
    }
    int run = 0;
    // The run stops at kMaxBlankRun and the outer loop opens another run code, so kMaxBlankRun + 1
    // blanks give two codes, the second one for a single blank.
    while (at < text.size() && text[at] == format::kBlank && run < format::kMaxBlankRun) {
      ++run;
      ++at;
    }
    codes += static_cast<char>(format::blankRunCode(run));
  }
  return codes;
}

std::string expandBlankRuns(std::span<const std::uint8_t> codes) {
  std::string text;
  for (std::uint8_t code : codes) {
    if (format::isBlankRun(code)) {
      text.append(static_cast<std::size_t>(format::blankRunLength(code)),
                  static_cast<char>(format::kBlank));
    } else {
      text += static_cast<char>(code);
    }
  }
  return text;
}

std::string encodeEntry(const Location& location) {
  const std::string codes = packBlankRuns(location);
  return static_cast<char>(codes.size()) + codes;
}

DataBlocks layOutBlocks(const std::vector<Location>& locations, const std::vector<bool>& stored) {
  std::vector<std::uint32_t> order;
  for (std::uint32_t location = 0; location < locations.size(); ++location) {
    if (stored[location]) order.push_back(location);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return locations[a] < locations[b];
  });

  DataBlocks blocks;
  blocks.addresses.resize(locations.size());
  // This makes the first entry fail the fit test, which opens block 0.
  std::size_t used = format::kBlockSize;  // no block is open yet
  int entries = 0;
  for (std::uint32_t location : order) {
    const std::string entry = encodeEntry(locations[location]);
    // A new block of zero bytes opens when the entry would overflow the current one, or when the
    // current one already holds kMaxEntryNumber entries.
    if (used + entry.size() > format::kBlockSize || entries == format::kMaxEntryNumber) {
      blocks.bytes.resize(blocks.bytes.size() + format::kBlockSize, '\0');
      ++blocks.blockCount;
      used = 0;
      entries = 0;
    }
    const std::size_t blockStart = blocks.bytes.size() - format::kBlockSize;
    blocks.bytes.replace(blockStart + used, entry.size(), entry);
    used += entry.size();
    ++entries;
    // blockCount - 1 is the open block's number counted from 0, and entries has already been
    // incremented, so entry numbers start at 1.
    blocks.addresses[location] = {blocks.blockCount - 1, entries};
  }
  return blocks;
}

}  // namespace telgeo::placing
