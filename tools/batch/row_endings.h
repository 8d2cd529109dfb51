// tel-geo-batch's answers: what follows a number in its row, for every
// outcome, made once, and a count of the outcomes given.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/placing/placer.h"
#include "tools/placing/written_number.h"

namespace telgeo::tools {

enum class RowFormat : std::uint8_t { kCsv, kJson };

// The names under which the answer stands in a row; a table's own columns
// may take the plain ones (see addedColumnNames in tools/csv_placer.h).
struct AnswerNames {
  std::string place = "place";
  std::string code = "code";
  std::string status = "status";
};

// How many numbers got each status.
struct Tally {
  std::uint64_t found = 0;
  std::uint64_t notFound = 0;
  std::uint64_t invalid = 0;

  std::uint64_t numbers() const { return found + notFound + invalid; }
  Tally& operator+=(const Tally& other) {
    found += other.found;
    notFound += other.notFound;
    invalid += other.invalid;
    return *this;
  }
};

class RowEndings {
 public:
  RowEndings(const Placer& table, RowFormat format, const AnswerNames& names = {});

  // The end of a number's row: ",place,code,status" and a line end in CSV,
  // the answer's members, "}" and a line end in JSON.  Counts the status in
  // `tally`.
  std::string_view endingFor(std::string_view number, Tally& tally) const {
    const std::uint32_t key = keyOfWrittenNumber(number);
    if (key == kNotANumber) {
      ++tally.invalid;
      return invalid_;
    }
    const std::uint16_t location = table_.locationOf(key);
    if (location == Placer::kNotFiled) {
      ++tally.notFound;
      return notFound_;
    }
    ++tally.found;
    return std::string_view(endings_).substr(foundStart_[location],
                                             foundStart_[location + 1] - foundStart_[location]);
  }

 private:
  const Placer& table_;
  // The found endings lie end to end in one string, so that a list touches
  // little memory.
  std::string endings_;
  std::vector<std::size_t> foundStart_;  // where each location's ending starts, then the end
  std::string notFound_;
  std::string invalid_;
};

}  // namespace telgeo::tools
