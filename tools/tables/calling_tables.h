// The two tables the calling answers read besides the table of answers:
// the user's narrower calling windows, and the shipped zones of US postal
// codes.  Both are checked as the data tables are: a faulty row is refused
// with its line, and nothing of a faulty table is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/calling/calling_window.h"

namespace telgeo::placing {

// A CSV with the header code,days,start,end: a state, province or country
// code, days as readWeekDays reads them, and the window's start and end as
// HH:MM.  A Failure with the bad request's kind names each faulty row.
std::vector<WindowRule> loadWindowRules(const std::string& path);

// The zones of US postal codes, as shipped beside the table of answers.
inline constexpr std::string_view kPostalZoneTableName = "tel-geo-zip-zones.csv";

class PostalZones {
 public:
  // A CSV with the header zip,time_zone: five digits and a zone name a row.
  // A Failure names each faulty row.
  static PostalZones load(const std::string& path);

  // The zone of a ZIP code as records hold it: five digits, or ZIP+4
  // (12345-6789 or nine digits), blanks around it ignored.  Empty when the
  // code is not one or the table lacks it.
  std::string_view zoneOf(std::string_view written) const;

  std::size_t size() const { return zoneOfZip_.size(); }

 private:
  std::vector<std::string> zones_;  // each distinct name once
  std::unordered_map<std::uint32_t, std::uint16_t> zoneOfZip_;
};

}  // namespace telgeo::placing
