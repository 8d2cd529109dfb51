// The project reads CSV twice over, on purpose.  This reader serves the
// data tables, which must be right: a faulty table is refused, each problem
// at its line.  tel-geo-batch's input is read by tools/tel-geo-batch/csv_records.h
// instead, which forgives faulty quoting as spreadsheets and Python's csv
// module do, so that every record of an export still comes out (libcsv
// keeps a field quoted after text follows its closing quote, so one stray
// quote would swallow the rest of a file), and which also bounds a record's
// size and reads any separator.
//
// RFC 4180 records, strictly, for the tables we write and check (the place
// tables of tools/tables/), parsed by libcsv: fields quoted with '"' where
// they need it, "" for a quote inside quotes, LF or CR LF line ends.  Blanks
// are part of a field, empty lines are skipped, and a UTF-8 byte order mark
// before the first line is dropped.  A quote inside an unquoted field, text
// after a closing quote, and a quote left open at the end are faults, each
// given with the line where its record starts.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace telgeo::placing {

// A record, valid during the call that hands it over.
struct StrictCsvRecord {
  std::size_t line = 0;  // where the record starts, counted from 1
  // Why the record could not be read, when it could not: it then has no
  // fields, and reading goes on at the next line.
  std::string_view fault;
  std::size_t fieldCount = 0;  // all its fields, though only the first few are kept
  // The kept fields end to end, each followed by a NUL, and where each ends.
  std::string_view text;
  std::span<const std::size_t> ends;

  std::string_view field(std::size_t i) const { return fields(i, i); }
  // Fields `first` to `last` as they lie in `text`, a NUL between two: the
  // whole of them as one key.
  std::string_view fields(std::size_t first, std::size_t last) const {
    const std::size_t start = first == 0 ? 0 : ends[first - 1] + 1;
    return text.substr(start, ends[last] - start);
  }
};

// Takes the bytes in pieces of any size, so that a large table need not be
// held whole; the records are the same however the pieces are cut.  An
// exception thrown by `onRecord` leaves the call to feed or finish that made
// the record, and the reader is not to be used after it.
class StrictCsvReader {
 public:
  using OnRecord = std::function<void(const StrictCsvRecord&)>;

  // Keeps the first `fieldsKept` fields of each record; the rest are only
  // counted.
  StrictCsvReader(std::size_t fieldsKept, OnRecord onRecord);
  ~StrictCsvReader();
  StrictCsvReader(const StrictCsvReader&) = delete;
  StrictCsvReader& operator=(const StrictCsvReader&) = delete;

  void feed(std::string_view bytes);
  // Ends the input: its last record, or the fault of a quote left open.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace telgeo::placing
