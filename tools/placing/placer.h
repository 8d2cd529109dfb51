// A pair held in memory to answer many keys: read whole, checked by the same
// verifier as tel-geo-dump, then turned into a table with a slot for every
// six-digit key, so that a lookup is one array access.  The answers are the
// lookup's: a key is filed exactly when tel-geo's walk finds it, with the
// text tel-geo decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/placing/data_blocks.h"
#include "tools/placing/pair_verifier.h"

namespace telgeo::tools {

class Placer {
 public:
  // Reads and checks the pair in `directory`.  A damaged pair is a Failure
  // that lists every finding; so is a file that cannot be read.
  static Placer load(const std::string& directory);

  // Builds the table from a verified pair without findings.
  explicit Placer(const PairReport& sound);

  // The location number of a six-digit key (0 to 999999), or kNotFiled.
  static constexpr std::uint16_t kNotFiled = 0xFFFF;
  std::uint16_t locationOf(std::uint32_t key) const { return locationOfKey_[key]; }

  // The distinct locations, by location number.
  const std::vector<Location>& locations() const { return locations_; }

 private:
  std::vector<std::uint16_t> locationOfKey_;
  std::vector<Location> locations_;
};

}  // namespace telgeo::tools
