// A CSV table posted with ?column=: its records, each given back with the
// answer for the number in that column added after its fields, as
// tel-geo-batch -c adds it.  The table is read strictly (RFC 4180, through
// the tables library): a client can send it right, so a fault is refused
// with its line rather than forgiven.  A record shorter than the header is
// padded with empty fields; a longer one is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telgeo::placing {

struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> records;  // each as wide as the header
};

// Refuses a faulty table (400) and one of more than `mostRecords` records
// (413).
CsvTable readCsvTable(std::string_view body, std::size_t mostRecords);

// The column that `column` names: a header name; failing that, a number
// from 1; failing that, the one column, if only one, whose name is the same
// but for blanks around it and the case of its letters.  None is
// unprocessable (422), with the names the header has.
std::size_t findColumn(const std::vector<std::string>& header, std::string_view column);

}  // namespace telgeo::placing
