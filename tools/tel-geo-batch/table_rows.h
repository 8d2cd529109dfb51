// tel-geo-batch's CSV mode: the records of one or more CSV files in, and for
// each record one row out, in order: every field of the record, then the
// answer for the number in each of the columns given.
//
// The rows keep the table's shape whatever its faults: a record shorter than
// the header is padded with empty fields, so the answer always stands under
// its own names; the fields of a record longer than the header follow the
// answer (in JSON as members named by their column number) and the record is
// reported.  Faulty quoting is read as tools/tel-geo-batch/csv_records.h says and reported.
// Every report names the file and the line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/answers/answer_rows.h"
#include "tools/placing/placer.h"
#include "tools/tables/calling_tables.h"
#include "tools/tel-geo-batch/csv_records.h"
#include "tools/tel-geo-batch/row_source.h"

namespace telgeo::placing {

// The names a row's fields go by: the table's own columns, and the answers'.
// With one column of numbers the answer's fields go by their own names
// (place, status); with several, each by its column's name, an underscore and
// its own (from_place, to_place).  Added names are never an input column's:
// one that a table column has, or that an earlier name took, gets _2 (or _3,
// and so on: the first free) after it.  In JSON the table's columns follow
// the same rule among themselves, so that no member is written twice.
struct ColumnNames {
  std::vector<std::string> input;              // as JSON members
  std::vector<std::vector<NamedField>> added;  // for each column of numbers
  std::set<std::string> taken;
};

// Names for a table whose columns are `header`, with numbers in the columns
// `numberColumns` (indexes into `header`), each answered with `fields`.
ColumnNames nameColumns(std::span<const std::string> header,
                        std::span<const std::size_t> numberColumns, std::span<const Field> fields);

struct TableRowsOptions {
  // Each a header name or a column number from 1.  A name matches a column
  // of that name; failing that, the one column, if only one, whose name is
  // the same but for blanks around it and the case of its letters.
  std::vector<std::string> columns;
  std::vector<Field> fields;  // the answer's, for each column; not kNumber
  RowFormat format = RowFormat::kCsv;
  // The first record of a file is its header.  Without one, each column is a
  // number, the first record of the first file sets the width of the rows,
  // JSON names the fields by column number, and CSV has no header line.
  bool header = true;
  char separator = ',';  // between the input's fields; the rows are written with commas
  std::size_t mostRecordBytes = kDefaultMostRecordBytes;
  CallingSettings calling;  // for the fields decided at an instant
  // A column, named as `columns` are, of each record's own instant, read in
  // `atZone` when written without an offset; one that cannot be read leaves
  // the record's time fields empty and is reported.
  std::optional<std::string> atColumn;
  const absl::TimeZone* atZone = nullptr;
  // A column of each record's US ZIP code, whose zone, when `postalZones`
  // has it, stands for the number's.
  std::optional<std::string> postalColumn;
  const PostalZones* postalZones = nullptr;
};

class TableRows : public RowSource {
 public:
  TableRows(const Placer& placer, TableRowsOptions options, Reporter report);

  // Nothing: the CSV header comes with the first file's header record.
  void start(std::string& out) override;
  void startFile(const std::string& name) override;
  void feed(std::string_view text, std::string& out) override;
  void finishFile(std::string& out) override;

  const Tally& tally() const override { return tally_; }
  // Input lost is a record cut or a file skipped.
  std::uint64_t reports() const override { return reports_; }
  std::uint64_t losses() const override { return losses_; }

 private:
  void take(const CsvRecord& record, std::string& out);
  void takeHeader(const CsvRecord& record, std::string& out);
  void takeFirstRecordWidth(const CsvRecord& record);
  RowMoment momentOf(const CsvRecord& record);
  // The column that `column` names, or why there is none.
  std::optional<std::size_t> findColumn(std::span<const std::string> header,
                                        const std::string& column, std::string& problem) const;
  void useNames(ColumnNames names);
  void writeRow(const CsvRecord& record, std::string& out);
  void reportAt(std::uint64_t line, std::string_view what);
  void reportLossAt(std::uint64_t line, std::string_view what);
  void reportFileSkipped(std::string_view what);

  const Placer& placer_;
  TableRowsOptions options_;
  Reporter report_;
  CsvRecordReader reader_;
  Tally tally_;
  std::uint64_t reports_ = 0;
  std::uint64_t losses_ = 0;

  std::optional<std::vector<std::string>> firstHeader_;
  std::string firstFileName_;
  std::optional<std::size_t> width_;        // of the rows' table fields
  std::vector<std::size_t> numberColumns_;  // indexes of the columns given
  std::optional<std::size_t> atColumn_;
  std::optional<std::size_t> postalColumn_;
  ColumnNames names_;
  std::vector<AnswerFields> answerFields_;  // for each column given
  std::vector<NumberReading> readings_;     // of the row being written, for each column given

  std::string fileName_;
  bool layoutRead_ = false;  // this file's header, if it has one, is read
  bool skipping_ = false;
};

}  // namespace telgeo::placing
