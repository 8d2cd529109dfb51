// tel-geo-batch: places lists of telephone numbers written as people write
// them.  It reads one number a line, or columns of CSV tables, and writes
// one row for each line or record, in input order, with each number's
// answer: its E.164 form, place, code, country, time zones, kind and status,
// or the fields -f chooses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/batch/answer_fields.h"

namespace telgeo::tools {

struct BatchOptions {
  std::optional<std::string> directory;  // where the data is; without it, dataDirectory()
  std::optional<std::string> table;      // a table of answers to read instead
  std::vector<std::string> columns;      // the CSV columns of numbers: names or 1-based numbers
  std::vector<Field> fields = allFields();  // without kNumber when there are columns
  bool noHeader = false;                 // the CSV files' first records are data
  bool json = false;                     // JSON Lines instead of CSV
  bool quiet = false;                    // no progress display
  std::vector<std::string> files;        // empty: standard input; "-" is standard input too
};

// Where the data lies when no directory is given: the current directory if
// it holds tel-geo-answers.csv, else the running program's directory if that
// does (a build tree), else the installed data's directory.
std::string dataDirectory();

// Places every number of every file; a file that cannot be read is reported
// and skipped, and so is every irregular CSV record, which is still placed.
// Returns the exit status: 0, or 1 after any report.
int runBatch(const BatchOptions& options);

}  // namespace telgeo::tools
