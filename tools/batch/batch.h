// tel-geo-batch: places lists of telephone numbers written as people write
// them.  It reads one number a line, or a column of CSV tables, and writes
// one row for each line or record, in input order, with the number's place,
// code and status.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace telgeo::tools {

struct BatchOptions {
  std::optional<std::string> directory;  // where the pair is; without it, pairDirectory()
  std::optional<std::string> column;     // the CSV column of the numbers: a name or a 1-based number
  bool noHeader = false;                 // the CSV files' first records are data
  bool json = false;                     // JSON Lines instead of CSV
  bool quiet = false;                    // no progress display
  std::vector<std::string> files;        // empty: standard input; "-" is standard input too
};

// Where the pair lies when no directory is given: the current directory if
// it holds tel-geo.ndx, else the running program's directory if that does
// (a build tree), else the installed pair.
std::string pairDirectory();

// Places every number of every file; a file that cannot be read is reported
// and skipped, and so is every irregular CSV record, which is still placed.
// Returns the exit status: 0, or 1 after any report.
int runBatch(const BatchOptions& options);

}  // namespace telgeo::tools
