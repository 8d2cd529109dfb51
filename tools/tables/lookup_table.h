// The lookup's place table, which tel-geo-build turns into the pair: the
// header "prefix,place,code", prefixes of 3 to 6 digits, places of at most
// 10 characters and codes of 2, every character one that the data file can
// store (tools/tables/place_table.h has the rules every place table
// follows).  The rows that pass come out with their location text already
// in code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tools/placing/location.h"
#include "tools/tables/place_table.h"

namespace telgeo::placing {

// Sixteen bytes, as a table may have a million rows.
struct LookupRow {
  std::size_t line = 0;                // where the row starts
  std::uint32_t prefix : 24 = 0;       // the value of its digits
  std::uint32_t prefixDigits : 8 = 0;  // kShortestPrefixDigits to format::kKeyDigits
  std::uint32_t location = 0;          // index into LookupTable::locations
};

struct LookupTable {
  std::vector<LookupRow> rows;         // the good rows, in table order
  std::vector<Location> locations;     // distinct, in order of first use
  std::size_t rowsRead = 0;            // rows after the header, good or bad
  std::vector<TableProblem> problems;  // in table order
};

// Takes the table's bytes in pieces of any size, so that a large table need
// not be held whole; the pieces are read the same however they are cut.
class LookupTableReader {
 public:
  LookupTableReader();
  ~LookupTableReader();
  LookupTableReader(const LookupTableReader&) = delete;
  LookupTableReader& operator=(const LookupTableReader&) = delete;

  void feed(std::string_view bytes);
  // Ends the input: notes a quote left open and returns what was read.
  LookupTable finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads the whole of an open file; a read error is a Failure naming `name`.
LookupTable readLookupTable(int descriptor, std::string_view name);

}  // namespace telgeo::placing
