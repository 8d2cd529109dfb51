// The place tables: UTF-8 CSV (RFC 4180: quoted fields, "" inside quotes,
// LF or CR LF line ends), parsed by libcsv.  Every row is checked and every
// problem kept with the line where its row starts.  Two kinds share the
// reading:
//   - the lookup's table, which tel-geo-build turns into the pair: the header
//     "prefix,place,code", prefixes of 3 to 6 digits, places of at most 10
//     characters; the rows that pass come out with their location text
//     already in code page 437;
//   - a table of whole answers, which tel-geo-batch places from: the header
//     "prefix,place,code" and then any of "country", "time_zone" and "kind",
//     prefixes of 3 to 7 digits, whole places in UTF-8.  A row with an empty
//     place places nothing but may still give a kind (toll-free numbers).
// A lookup table is a table of whole answers too, with the fewest columns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/data_format.h"
#include "tools/placing/data_blocks.h"
#include "tools/placing/placer.h"

namespace telgeo::tools {

// A prefix is at least an area code.
inline constexpr int kShortestPrefixDigits = 3;
// A whole answer may need the first digit of the line: a few exchanges hold
// numbers of two kinds.
inline constexpr int kLongestAnswerPrefixDigits = 7;

enum class TableKind : std::uint8_t { kLookup, kWholeAnswers };

// Sixteen bytes, as a table may have a million rows.
struct TableRow {
  std::size_t line = 0;             // where the row starts
  std::uint32_t prefix : 24 = 0;    // the value of its digits
  std::uint32_t prefixDigits : 8 = 0;  // kShortestPrefixDigits to the kind's longest
  std::uint32_t location = 0;       // index into Table::locations, or Table::answers
};

struct TableProblem {
  std::size_t line;   // where its row starts
  std::string what;
};

struct Table {
  std::vector<TableRow> rows;              // the good rows, in table order
  std::vector<Location> locations;     // distinct, in order of first use (lookup tables)
  std::vector<Answer> answers;         // the same, for tables of whole answers
  std::size_t rowsRead = 0;                // rows after the header, good or bad
  std::vector<TableProblem> problems;      // in table order
};

// Takes the table's bytes in pieces of any size, so that a large table need
// not be held whole; the pieces are read the same however they are cut.
class TableReader {
 public:
  explicit TableReader(TableKind kind = TableKind::kLookup);
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  void feed(std::string_view bytes);
  // Ends the input: notes a quote left open and returns what was read.
  Table finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads the whole of an open file; a read error is a Failure naming `name`.
Table readTable(int descriptor, std::string_view name, TableKind kind = TableKind::kLookup);

}  // namespace telgeo::tools
