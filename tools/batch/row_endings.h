// tel-geo-batch's row endings: what follows a number in its row, for every
// outcome, made once, so that a row is its number and one ending; and a
// count of the outcomes given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/placing/location.h"
#include "tools/placing/placer.h"

namespace telgeo::tools {

enum class RowFormat : std::uint8_t { kCsv, kJson };

// The names under which the answer stands in a row; a table's own columns
// may take the plain ones (see nameColumns in tools/batch/table_rows.h).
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
};

class RowEndings {
 public:
  RowEndings(const Placer& placer, RowFormat format, const AnswerNames& names = {});

  // The end of a number's row: ",place,code,status" and a line end in CSV,
  // the answer's members, "}" and a line end in JSON.  Counts the status in
  // `tally`.
  std::string_view endingFor(std::string_view number, Tally& tally) const {
    const Placement placed = placer_.place(number);
    switch (placed.status) {
      case Status::kFound:
        break;
      case Status::kNotFound:
        ++tally.notFound;
        return notFound_;
      case Status::kInvalid:
        ++tally.invalid;
        return invalid_;
    }
    ++tally.found;
    return std::string_view(endings_).substr(
        foundStart_[placed.location], foundStart_[placed.location + 1] - foundStart_[placed.location]);
  }

 private:
  const Placer& placer_;
  // The found endings lie end to end in one string, so that a list touches
  // little memory.
  std::string endings_;
  std::vector<std::size_t> foundStart_;  // where each location's ending starts, then the end
  std::string notFound_;
  std::string invalid_;
};

}  // namespace telgeo::tools
