// tel-geo-batch: places lists of telephone numbers written as people write
// them.  It reads one number a line, or columns of CSV tables, and writes
// one row for each line or record, in input order, with each number's
// answer: its E.164 form, place, code, country, time zones, kind and status,
// or the fields -f chooses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/answers/answer_rows.h"
#include "tools/calling/calling_window.h"
#include "tools/tel-geo-batch/csv_records.h"

namespace telgeo::placing {

// How a run ends, so that a script can tell a run that placed and wrote
// every record from one that lost some.  Past the command line (2), a run
// ends with the gravest that happened; 4 and 5 end it at once.
inline constexpr int kExitIrregularInput =
    1;                                    // every record placed and written whole; some reported
inline constexpr int kExitInputLost = 3;  // a file unread or skipped, a record cut
inline constexpr int kExitBadTable = 4;   // the table of answers: nothing placed
inline constexpr int kExitStopped = 5;    // the output could not be written, or memory ran out

struct BatchOptions {
  std::optional<std::string>
      directory;                     // where the data is; without it, the first to hold the table
  std::optional<std::string> table;  // a table of answers to read instead
  std::vector<std::string> columns;  // the CSV columns of numbers: names or 1-based numbers
  std::vector<Field> fields = allFields();                // without kNumber when there are columns
  bool noHeader = false;                                  // the CSV files' first records are data
  char separator = ',';                                   // between the CSV files' fields
  std::size_t mostRecordBytes = kDefaultMostRecordBytes;  // of a line or a CSV record
  bool json = false;                                      // JSON Lines instead of CSV
  bool quiet = false;                                     // no progress display
  // The calling answers' instant: an instant as readInstant reads it, read
  // in `atZone` when it has no offset; none: the run's start.
  std::optional<std::string> at;
  std::optional<std::string> atColumn;  // with columns: each record's own instant
  std::optional<std::string> atZone;    // a zone name
  DailyWindow window = kDefaultWindow;
  std::optional<std::string> windowsTable;  // code,days,start,end
  std::optional<std::string> postalColumn;  // with columns: each record's US ZIP code
  std::vector<std::string> files;           // empty: standard input; "-" is standard input too
};

// Places every number of every file; a file that cannot be read is reported
// and skipped, and so is every irregular line or CSV record, which is still
// placed.  Returns the exit status.
int runBatch(const BatchOptions& options);

}  // namespace telgeo::placing
