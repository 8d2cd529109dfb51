// The data file's side of a build: location texts packed into entries, and
// entries laid into blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/data_format.h"
#include "tools/placing/location.h"

namespace telgeo::placing {

// The code bytes of a text with every run of blanks packed: one code byte
// per run of up to format::kMaxBlankRun blanks, a lone blank included.
std::string packBlankRuns(std::span<const std::uint8_t> text);

// The text that code bytes stand for, every blank run expanded.
std::string expandBlankRuns(std::span<const std::uint8_t> codes);

// One entry: its length byte, then the packed code bytes.
std::string encodeEntry(const Location& location);

struct DataBlocks {
  std::string bytes;                            // whole blocks, zero after each chain
  std::vector<format::EntryAddress> addresses;  // per location; entry numbers from 1
  int blockCount = 0;                           // may exceed format::kMaxBlocks
};

// Lays out the entries of `locations` for which `stored` is true, in
// ascending order of their text so that the same set always gives the same
// bytes: each block takes entries until the next would not fit or it holds
// format::kMaxEntryNumber of them.
DataBlocks layOutBlocks(const std::vector<Location>& locations, const std::vector<bool>& stored);

}  // namespace telgeo::placing
