// What the two kinds of place table share: the lookup's table, which
// tel-geo-build turns into the pair (tools/tables/lookup_table.h), and a
// table of whole answers, which tel-geo-batch and the Python module place
// from (tools/tables/answer_table.h).  Both are UTF-8 CSV read strictly
// (tools/tables/strict_csv_reader.h).  The header names the columns, the
// lookup's three first; every row starts with a prefix of digits, and no
// prefix is given twice; every problem is kept with the line where its row
// starts, so that a table is refused with all of its problems at once.  Each
// kind checks the rest of a row itself and keeps the rows that pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/tables/strict_csv_reader.h"

namespace telgeo::placing {

// A prefix is at least an area code.
inline constexpr int kShortestPrefixDigits = 3;

// The columns every place table has, first and in this order, and those a
// table of whole answers may add after them.
enum TableColumn : std::size_t {
  kPrefixColumn,
  kPlaceColumn,
  kCodeColumn,
  kCountryColumn,
  kTimeZoneColumn,
  kZoneSourceColumn,
  kKindColumn,
  kTableColumnCount
};
inline constexpr std::size_t kLookupColumnCount = kCountryColumn;
inline constexpr std::array<std::string_view, kTableColumnCount> kTableColumnNames = {
    "prefix", "place", "code", "country", "time_zone", "zone_source", "kind"};

struct TableProblem {
  std::size_t line;  // where its row starts
  std::string what;
};

// The problems of the table at `path` as a refusal shows them: each on a
// line as "PATH:LINE: what", then a last line "PATH: N problems in the
// table".
std::string describeProblems(const std::string& path, std::span<const TableProblem> problems);

// The field as a message shows it: in quotes, on one line, with each
// control character written as an escape.
std::string quotedField(std::string_view field);

// Hashes a string and a view of one alike, so that a map keyed by strings
// is searched without copying the key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// The number that a row's fields as written (StrictCsvRecord::fields) were
// found to give, for the good rows only.  Most rows repeat an earlier row's
// text, and are then known by their bytes without a second check.
using NumberOfWrittenFields =
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

// A row of the header's width, for its kind to check further.
struct RowUnderCheck {
  std::size_t line = 0;            // where the row starts
  std::uint32_t prefix = 0;        // the value of its digits
  int prefixDigits = 0;            // 0: the prefix was refused
  std::size_t problemsBefore = 0;  // the table's problems before the row's own
};

class PlaceTableRows {
 public:
  // `mostColumns`: kLookupColumnCount, or kTableColumnCount where the header
  // may add the columns of whole answers.
  PlaceTableRows(std::size_t mostColumns, int longestPrefixDigits);

  // Takes the table's next record: a fault of its CSV, the header, or a row.
  // A row of the header's width comes back, its prefix checked.  `keptRows`
  // are the rows the kind has kept so far, in table order (each with its
  // line, prefix and prefixDigits): the first row with a prefix given twice
  // may be one of them.
  template <typename KeptRow>
  std::optional<RowUnderCheck> take(const StrictCsvRecord& record,
                                    const std::vector<KeptRow>& keptRows) {
    TakenRecord taken = takeRecord(record);
    if (taken.prefixGivenBefore) {
      for (; mappedKeptRows_ < keptRows.size(); ++mappedKeptRows_) {
        const KeptRow& kept = keptRows[mappedKeptRows_];
        noteFirstLine(kept.prefix, kept.prefixDigits, kept.line);
      }
      noteGivenTwice(record.field(kPrefixColumn));
    }
    return taken.row;
  }

  // A row's field in `column`, wherever the header put it; empty where the
  // header lacks it.
  std::string_view field(const StrictCsvRecord& row, TableColumn column) const;
  std::size_t columns() const { return columns_; }

  // Notes a problem of the row under check.
  void problem(std::string what);
  bool hasProblems(const RowUnderCheck& row) const {
    return problems_.size() != row.problemsBefore;
  }
  // Whether the row is good.  A row refused for any problem still counts as
  // giving its prefix: the next row with that prefix is a duplicate all the
  // same.
  bool passes(const RowUnderCheck& row);

  std::size_t rowsRead() const { return rowsRead_; }
  // Ends the table (noting a missing header) and gives its problems, in
  // table order.
  std::vector<TableProblem> finish();

 private:
  struct TakenRecord {
    std::optional<RowUnderCheck> row;
    bool prefixGivenBefore = false;
  };

  TakenRecord takeRecord(const StrictCsvRecord& record);
  void takeHeader(const StrictCsvRecord& record);
  TakenRecord takePrefix(std::string_view field, RowUnderCheck row);
  void noteFirstLine(std::uint32_t prefix, int digits, std::size_t line);
  void noteGivenTwice(std::string_view prefix);
  std::string wrongHeader() const;

  static constexpr std::size_t kNoColumn = kTableColumnCount;

  const std::size_t mostColumns_;
  const int longestPrefixDigits_;
  bool headerSeen_ = false;
  std::size_t columns_ = kLookupColumnCount;               // as the header gives them
  std::array<std::size_t, kTableColumnCount> columnOf_{};  // kNoColumn where absent
  std::string header_;                                     // as written, for messages
  std::size_t line_ = 0;                                   // where the record being taken starts
  std::size_t rowsRead_ = 0;
  std::vector<TableProblem> problems_;
  // A bit for each prefix key, few enough to stay in the cache whatever the
  // order of the rows, which a map of a million keys cannot.
  std::vector<bool> prefixGiven_;
  // A duplicate is rare, so the prefixes given are mapped to their lines only
  // when one comes: from the kept rows, and from the rows refused for another
  // problem.
  std::vector<std::pair<std::uint32_t, std::size_t>> refusedRowPrefixes_;  // key, line
  std::size_t mappedKeptRows_ = 0;     // how many kept rows firstLineOfPrefix_ holds
  std::size_t mappedRefusedRows_ = 0;  // and how many of refusedRowPrefixes_
  std::unordered_map<std::uint32_t, std::size_t> firstLineOfPrefix_;
};

}  // namespace telgeo::placing
