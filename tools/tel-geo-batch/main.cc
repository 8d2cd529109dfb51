// tel-geo-batch [-d DIR | -t TABLE] [-c COLUMN]... [-H] [-f FIELDS] [--json] [-q]
// [FILE]...: the whole answer for every telephone number in a list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <tuple>

#include "tools/answers/answer_rows.h"
#include "tools/calling/calling_window.h"
#include "tools/program/data_directory.h"
#include "tools/program/options.h"
#include "tools/program/report.h"
#include "tools/tel-geo-batch/batch.h"

namespace {

using namespace telgeo::placing;

// The long-only options take keys from 256 up, above any single character's value, so none can
// equal a short option's letter such as 'd' or 'q'.
constexpr int kJsonOption = 256;
constexpr int kMostRecordBytesOption = 257;
constexpr int kAtOption = 258;
constexpr int kAtColumnOption = 259;
constexpr int kAtZoneOption = 260;
constexpr int kWindowOption = 261;
constexpr int kWindowsOption = 262;
constexpr int kPostalColumnOption = 263;
// Each entry pairs the key that line.has and line.valueOr look up with the long name and a flag
// that is true for options followed by a value; -H, --json and -q are the only ones that take
// none.
constexpr Option kOptions[] = {
    {'d', "directory", true},
    {'t', "table", true},
    {'c', "column", true},
    {'H', "no-header", false},
    {'s', "separator", true},
    {kMostRecordBytesOption, "max-record", true},
    {'f', "fields", true},
    {kJsonOption, "json", false},
    {'q', "quiet", false},
    {kAtOption, "at", true},
    {kAtColumnOption, "at-column", true},
    {kAtZoneOption, "at-zone", true},
    {kWindowOption, "window", true},
    {kWindowsOption, "windows", true},
    {kPostalColumnOption, "postal-column", true},
};

// -s's value: one ASCII character, or "tab" (or "\t") for the tab, which is
// awkward to type in a shell.
char readSeparator(const std::string& value) {
  // This is checked before the one-character rule because "tab" and "\t" (a backslash and a t) are
  // longer than one character and would otherwise be refused.
  if (value == "tab" || value == "\\t") return '\t';
  // This refuses anything but exactly one byte, any byte from 0x80 up (a piece of a UTF-8
  // character), the double quote that CSV quotes with, CR, LF and NUL.
  if (value.size() != 1 || static_cast<unsigned char>(value[0]) >= 0x80 || value[0] == '"' ||
      value[0] == '\r' || value[0] == '\n' || value[0] == '\0') {
    fail("-s takes one ASCII character other than a quote or a line end, or tab; not " + value,
         FailureKind::kBadRequest);
  }
  return value[0];
}

// --max-record's value: a count of bytes.
std::size_t readMostRecordBytes(const std::string& value) {
  // The accepted range runs from 64 bytes to 2^30 = 1073741824 bytes.
  constexpr std::size_t kLeast = 64;
  constexpr std::size_t kMost = std::size_t{1} << 30;
  std::size_t bytes = 0;
  for (const char c : value) {
    // A non-digit sets bytes to 0, and so does a digit that arrives when the count has already
    // passed kMost; both then fail below kLeast. The second case stops the multiplication long
    // before it could overflow. An empty value also stays 0 and fails. For example, "4096" gives
    // 4096, "63" fails, and "1073741825" reaches 1073741825 after its last digit and fails the
    // range check.
    if (c < '0' || c > '9' || bytes > kMost) {
      bytes = 0;
      break;
    }
    bytes = bytes * 10 + static_cast<std::size_t>(c - '0');
  }
  if (bytes < kLeast || bytes > kMost) {
    fail("--max-record takes a count of bytes from " + std::to_string(kLeast) + " to " +
             std::to_string(kMost) + "; not " + value,
         FailureKind::kBadRequest);
  }
  return bytes;
}

// The help is built when the program runs rather than as a constant because its last line names
// installedDataDirectory().
std::string help() {
  return "Usage: tel-geo-batch [-d DIR | -t TABLE] [-c COLUMN]... [-H] [-s CHAR] [-f FIELDS]\n"
         "                     [--json] [--max-record=BYTES] [-q] [--at=INSTANT]\n"
         "                     [--at-column=COLUMN] [--at-zone=ZONE] [--window=HH:MM-HH:MM]\n"
         "                     [--windows=TABLE] [--postal-column=COLUMN] [FILE]...\n"
         "Places every North American telephone number of the FILEs (standard input\n"
         "when there are none, or for \"-\"): one number a line, written any way\n"
         "people write them, or with -c columns of a CSV table with a header row.\n"
         "Writes one row per line or record, in input order, as CSV with the\n"
         "columns number,e164,place,code,country,time_zone,kind,status (with -c:\n"
         "the table's own, then these but number, for each column); status is\n"
         "found, not-found or invalid.  Irregular records are placed all the same\n"
         "and reported as FILE:LINE: what.  Files in UTF-8 or, with a byte order\n"
         "mark, UTF-16 are read.\n"
         "\n"
         "  -d, --directory=DIR  the data (default: the current directory if it holds\n"
         "                       tel-geo-answers.csv, else this program's directory\n"
         "                       if it does, else the installed data)\n"
         "  -t, --table=TABLE    place from this table of answers instead, such as a\n"
         "                       prefix,place,code table of one's own\n"
         "  -c, --column=COLUMN  read CSV; COLUMN, a header name or a number from 1,\n"
         "                       holds numbers; give -c again for more columns (a name\n"
         "                       matches one that differs only in case or blanks\n"
         "                       around it, when just one column does)\n"
         "  -H, --no-header      with -c: the CSV has no header row, and each COLUMN\n"
         "                       is a number\n"
         "  -s, --separator=CHAR with -c: the fields are separated by CHAR (such as ';',\n"
         "                       or tab), not commas; rows are written with commas\n"
         "  -f, --fields=FIELDS  the answer's fields, in order, separated by commas:\n"
         "                       number (not with -c), e164, place, code, country,\n"
         "                       time_zone, kind, status; and only when named:\n"
         "                       zone_source (exchange, area-code, postal-code or\n"
         "                       empty: what gave time_zone), and at an instant\n"
         "                       utc_offset, local_time, callable, callable_from,\n"
         "                       callable_until\n"
         "      --at=INSTANT     the instant of the time fields: 2026-12-14T13:30:00Z,\n"
         "                       with 'Z' or an offset, or Unix seconds (default: now)\n"
         "      --at-column=COLUMN  with -c: each record's own instant, such as a\n"
         "                       call's start\n"
         "      --at-zone=ZONE   the zone of instants written without an offset, such\n"
         "                       as UTC or America/Chicago\n"
         "      --window=HH:MM-HH:MM  the calling window, local time (default\n"
         "                       08:00-21:00); its end is not in it\n"
         "      --windows=TABLE  narrower windows from a CSV code,days,start,end by\n"
         "                       state, province or country code (days: Mon-Fri, Sat,\n"
         "                       Sun, ...); the narrowest that applies holds\n"
         "      --postal-column=COLUMN  with -c: a US ZIP code whose zone stands for\n"
         "                       the number's\n"
         "      --json           write JSON Lines instead of CSV\n"
         "      --max-record=BYTES  the most a line or CSV record may hold (default\n"
         "                       1048576); the rest of a longer one is dropped\n"
         "  -q, --quiet          no progress display or summary on a terminal\n"
         "      --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "\n"
         "Exit status: 0 when every record was read cleanly; 1 when every record\n"
         "was placed and written whole but some were reported as irregular; 2 for\n"
         "a bad command line or an unknown COLUMN; 3 when input was lost: a FILE\n"
         "that could not be read or was skipped (the others are still placed), or\n"
         "a record cut at --max-record; 4 for a missing or bad table of answers, or\n"
         "of ZIP codes' zones with --postal-column (nothing placed); 5 when the\n"
         "output could not be written.\n"
         "The installed data is in " +
         installedDataDirectory() + ".\n";
}

}  // namespace

int main(int argc, char** argv) {
  // The lambda's value is runBatch's exit status; every refusal below goes through fail with
  // FailureKind::kBadRequest.
  return runProgram("tel-geo-batch", [&] {
    // The help text is held in a local so that the pointer from c_str stays valid until the end of
    // the lambda, not only until readCommandLine returns.
    const std::string helpText = help();
    const CommandLine line =
        readCommandLine(argc, argv, {helpText.c_str(), kOptions, SIZE_MAX, nullptr});
    BatchOptions options;
    // valueOr's "" default only matters if the option has no value; an explicitly empty "-d ''" is
    // caught by the check below.
    if (line.has('d')) options.directory = line.valueOr('d', "");
    if (line.has('t')) options.table = line.valueOr('t', "");
    // An empty name would be joined into a path at the root of the file system.
    if (options.directory && options.directory->empty())
      fail("-d needs a directory's name", FailureKind::kBadRequest);
    // An empty table name gets the same check as an empty directory name.
    if (options.table && options.table->empty())
      fail("-t needs a table's name", FailureKind::kBadRequest);
    // -d names where the default data is read and -t names one table in its place, so at most one
    // of the two is set.
    if (options.directory && options.table)
      fail("-d and -t do not go together; try --help", FailureKind::kBadRequest);
    // This catches only the same spelling given twice, such as "-c phone -c phone". Different
    // spellings of one column, such as a name and its number, are caught when TableRows resolves
    // them against a header or first record.
    options.columns = line.all('c');
    for (std::size_t i = 0; i < options.columns.size(); ++i) {
      if (std::ranges::count(options.columns, options.columns[i]) > 1) {
        fail("-c " + options.columns[i] + " is given twice", FailureKind::kBadRequest);
      }
    }
    // -H and -s only change how CSV is read, so each is refused without a -c column.
    options.noHeader = line.has('H');
    if (options.noHeader && options.columns.empty())
      fail("-H goes with -c; try --help", FailureKind::kBadRequest);
    if (line.has('s')) {
      if (options.columns.empty()) fail("-s goes with -c; try --help", FailureKind::kBadRequest);
      options.separator = readSeparator(line.valueOr('s', ""));
    }
    // Without --max-record, options.mostRecordBytes keeps its default.
    if (line.has(kMostRecordBytesOption)) {
      options.mostRecordBytes = readMostRecordBytes(line.valueOr(kMostRecordBytesOption, ""));
    }
    // Only askableFields() may be named here, and "-f" is the name that readFieldList's messages
    // report.
    if (line.has('f')) options.fields = readFieldList(line.valueOr('f', ""), askableFields(), "-f");
    // In CSV mode the number already stands in the table's own column. The default list therefore
    // leaves it out, and an explicit -f that names it is refused.
    if (!options.columns.empty()) {
      if (!line.has('f')) options.fields = allFieldsButTheNumber();  // the number is the table's
      for (const Field field : options.fields) {
        if (field == Field::kNumber) {
          fail("-f number goes without -c: the number is the table's own column",
               FailureKind::kBadRequest);
        }
      }
    }
    // --at and --at-zone are kept as text here, and their reading is left to runBatch.
    if (line.has(kAtOption)) options.at = line.valueOr(kAtOption, "");
    if (line.has(kAtZoneOption)) options.atZone = line.valueOr(kAtZoneOption, "");
    // --at-column and --postal-column are handled the same way: each is refused without -c,
    // otherwise its value is written through the pointer into the matching BatchOptions member.
    for (const auto& [option, name, value] :
         {std::tuple(kAtColumnOption, "--at-column", &options.atColumn),
          std::tuple(kPostalColumnOption, "--postal-column", &options.postalColumn)}) {
      if (!line.has(option)) continue;
      if (options.columns.empty()) {
        fail(std::string(name) + " goes with -c; try --help", FailureKind::kBadRequest);
      }
      *value = line.valueOr(option, "");
    }
    // --at gives one instant for every row, while --at-column gives each record its own, so the
    // two cannot both be set.
    if (options.at && options.atColumn) {
      fail("--at and --at-column do not go together; try --help", FailureKind::kBadRequest);
    }
    // A window that cannot be read, or whose start does not come before its end, makes
    // readDailyWindow return nothing. Without --window, options.window keeps its default.
    if (line.has(kWindowOption)) {
      const std::string window = line.valueOr(kWindowOption, "");
      const std::optional<DailyWindow> read = readDailyWindow(window);
      if (!read) {
        fail("--window takes HH:MM-HH:MM, its start before its end; not " + window,
             FailureKind::kBadRequest);
      }
      options.window = *read;
    }
    if (line.has(kWindowsOption)) options.windowsTable = line.valueOr(kWindowsOption, "");
    // The operands are the files in order; an empty list, or "-", means standard input.
    options.json = line.has(kJsonOption);
    options.quiet = line.has('q');
    options.files = line.operands;
    try {
      // Running out of memory anywhere in the batch ends the program with kExitStopped and a
      // message, not an uncaught exception.
      return runBatch(options);
    } catch (const std::bad_alloc&) {
      exitWith(kExitStopped, "out of memory");
    }
  });
}
