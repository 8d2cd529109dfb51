// Numbers placed in bulk: a pair held in memory, read whole, checked by the
// same verifier as tel-geo-dump, then turned into an array with a slot for
// every six-digit key, so that placing a number is reading it and one array
// access.  The answers are the lookup's: a key is filed exactly when tel-geo's
// walk finds it, with the text tel-geo decodes.  A Placer is not changed
// after it is made, so any number of threads may place with one at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/placing/location.h"
#include "tools/placing/pair_verifier.h"
#include "tools/placing/written_number.h"

namespace telgeo::tools {

enum class Status : std::uint8_t {
  kFound,     // a number of the plan whose area code and exchange the pair files
  kNotFound,  // a number of the plan that the pair does not file
  kInvalid,   // anything else
};

// What a written number comes to: its status, its location when found, and
// its reading (key and line) when it is a number of the plan.
struct Placement {
  Status status = Status::kInvalid;
  std::uint16_t location = 0;
  NumberReading number;
};

class Placer {
 public:
  // Reads and checks the pair in `directory`.  A damaged pair is a Failure
  // that lists every finding; so is a file that cannot be read.
  static Placer load(const std::string& directory);

  // Builds the table from a verified pair without findings.
  explicit Placer(const PairReport& sound);

  Placement place(std::string_view written) const {
    const NumberReading number = readWrittenNumber(written);
    if (!number.valid()) return {Status::kInvalid, 0, number};
    const std::uint16_t location = locationOfKey_[number.key];
    return {location == kNotFiled ? Status::kNotFound : Status::kFound, location, number};
  }

  // The distinct locations, by location number.
  const std::vector<Location>& locations() const { return locations_; }

 private:
  // The location number of each six-digit key (0 to 999999), or kNotFiled.
  static constexpr std::uint16_t kNotFiled = 0xFFFF;
  std::vector<std::uint16_t> locationOfKey_;
  std::vector<Location> locations_;
};

}  // namespace telgeo::tools
