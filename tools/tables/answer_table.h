// The batch's data: a table of whole answers, read and checked row by row
// before anything is placed from it.  The header "prefix,place,code" and
// then any of "country", "time_zone", "zone_source" and "kind", so that a
// table written before a column was added is read all the same; prefixes of
// 3 to 7 digits; whole places in UTF-8 (tools/tables/place_table.h has the
// rules every place table follows).  A row with an empty place places
// nothing but may still give a kind (toll-free numbers).  A lookup table is
// a table of whole answers too, with the fewest columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/placing/placer.h"
#include "tools/tables/place_table.h"

namespace telgeo::placing {

// A whole answer may need the first digit of the line: a few exchanges hold
// numbers of two kinds.
inline constexpr int kLongestAnswerPrefixDigits = 7;

// The table's name in a data directory: the build tree, the installed share
// directory, or one given with -d.
inline constexpr std::string_view kAnswerTableName = "tel-geo-answers.csv";

// Sixteen bytes, as a table may have a million rows.
struct AnswerRow {
  std::size_t line = 0;                // where the row starts
  std::uint32_t prefix : 24 = 0;       // the value of its digits
  std::uint32_t prefixDigits : 8 = 0;  // kShortestPrefixDigits to kLongestAnswerPrefixDigits
  std::uint32_t answer = 0;            // index into AnswerTable::answers
};

struct AnswerTable {
  std::vector<AnswerRow> rows;         // the good rows, in table order
  std::vector<Answer> answers;         // distinct, in order of first use
  std::size_t rowsRead = 0;            // rows after the header, good or bad
  std::vector<TableProblem> problems;  // in table order
};

// Takes the table's bytes in pieces of any size; the pieces are read the
// same however they are cut.
class AnswerTableReader {
 public:
  AnswerTableReader();
  ~AnswerTableReader();
  AnswerTableReader(const AnswerTableReader&) = delete;
  AnswerTableReader& operator=(const AnswerTableReader&) = delete;

  void feed(std::string_view bytes);
  // Ends the input: notes a quote left open and returns what was read.
  AnswerTable finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads the table at `path` ("-" is not standard input here: it is a data
// file).  A table with any problem, or without rows, is a Failure whose
// lines name each problem as "PATH:LINE: what" and end with a count; so is
// a file that cannot be read.
Placer loadPlacer(const std::string& path);

// Fails when `table`, read from `path`, cannot be used: it has no rows, or
// it has problems, each then named on a line as "PATH:LINE: what" before a
// line with their count, which `outcome` ends when given ("nothing placed").
void refuseFaultyTable(const AnswerTable& table, const std::string& path,
                       std::string_view outcome = {});

// The Placer of a table read without problems; its answers move into the
// Placer.
Placer placerOf(AnswerTable&& table);

}  // namespace telgeo::placing
