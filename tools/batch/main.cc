// tel-geo-batch [-d DIR | -t TABLE] [-c COLUMN]... [-H] [-f FIELDS] [--json] [-q]
// [FILE]...: the whole answer for every telephone number in a list.
#include <cstddef>
#include <cstdint>

#include "tools/batch/batch.h"
#include "tools/program/installed_pair.h"
#include "tools/program/options.h"
#include "tools/program/report.h"

namespace {

using namespace telgeo::tools;

// A key outside the range of the one-letter keys, so the long-only --json option cannot clash with
// a short option; `line.has(kJsonOption)` below looks it up by this number.
constexpr int kJsonOption = 256;
// Each entry is a key, its long name and a flag that is true exactly for the options the help
// shows taking a value (-d, -t, -c, -f).
constexpr Option kOptions[] = {
    {'d', "directory", true},
    {'t', "table", true},
    {'c', "column", true},
    {'H', "no-header", false},
    {'f', "fields", true},
    {kJsonOption, "json", false},
    {'q', "quiet", false},
};

// Built at run time rather than kept as a constant, because its last sentence names the installed
// data directory that `installedPairDirectory()` returns.
std::string help() {
  return "Usage: tel-geo-batch [-d DIR | -t TABLE] [-c COLUMN]... [-H] [-f FIELDS] [--json]\n"
         "                     [-q] [FILE]...\n"
         "Places every North American telephone number of the FILEs (standard input\n"
         "when there are none, or for \"-\"): one number a line, written any way\n"
         "people write them, or with -c columns of a CSV table with a header row.\n"
         "Writes one row per line or record, in input order, as CSV with the\n"
         "columns number,e164,place,code,country,time_zone,kind,status (with -c:\n"
         "the table's own, then these but number, for each column); status is\n"
         "found, not-found or invalid.  Irregular records are placed all the same\n"
         "and reported as FILE:LINE: what.\n"
         "\n"
         "  -d, --directory=DIR  the data (default: the current directory if it holds\n"
         "                       tel-geo-answers.csv, else this program's directory\n"
         "                       if it does, else the installed data)\n"
         "  -t, --table=TABLE    place from this table of answers instead, such as a\n"
         "                       prefix,place,code table of one's own\n"
         "  -c, --column=COLUMN  read CSV; COLUMN, a header name or a number from 1,\n"
         "                       holds numbers; give -c again for more columns\n"
         "  -H, --no-header      with -c: the CSV has no header row, and each COLUMN\n"
         "                       is a number\n"
         "  -f, --fields=FIELDS  the answer's fields, in order, separated by commas:\n"
         "                       number (not with -c), e164, place, code, country,\n"
         "                       time_zone, kind, status\n"
         "      --json           write JSON Lines instead of CSV\n"
         "  -q, --quiet          no progress display or summary on a terminal\n"
         "      --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "\n"
         "Exit status: 0; 1 for a bad table of answers, a FILE that cannot be read\n"
         "(the others are still placed), an irregular record or a failed write; 2\n"
         "for a bad command line or an unknown COLUMN.\n"
         "The installed data is in " +
         installedPairDirectory() + ".\n";
}

}  // namespace

// All the work is a lambda handed to `runProgram`; `fail(..., kExitUsage)` inside it is how a bad
// command line ends the run, with the status 2 that the help promises.
int main(int argc, char** argv) {
  return runProgram("tel-geo-batch", [&] {
    const std::string helpText = help();
    // `helpText` is a named local so that the `c_str()` pointer stays valid for as long as
    // `readCommandLine` uses it.
    const CommandLine line =
        readCommandLine(argc, argv, {helpText.c_str(), kOptions, SIZE_MAX, nullptr});
    BatchOptions options;
    if (line.has('d')) options.directory = line.valueOr('d', "");
    if (line.has('t')) options.table = line.valueOr('t', "");
    // Both are optional, but a run places from either the data directory or a table of answers,
    // never both.
    if (options.directory && options.table) fail("-d and -t do not go together; try --help", kExitUsage);
    options.columns = line.all('c');
    options.noHeader = line.has('H');
    // Without -c the input is one number a line with no header to skip, so -H alone is a usage
    // error.
    if (options.noHeader && options.columns.empty()) fail("-H goes with -c; try --help", kExitUsage);
    if (line.has('f')) options.fields = readFieldList(line.valueOr('f', ""));
    // With -c the table's own column already holds the number, so the default field list loses its
    // first entry, number; a list given with -f is kept as it is and checked instead.
    if (!options.columns.empty()) {
      if (!line.has('f')) options.fields.erase(options.fields.begin());  // the number is the table's
      for (const Field field : options.fields) {
        if (field == Field::kNumber) {
          fail("-f number goes without -c: the number is the table's own column", kExitUsage);
        }
      }
    }
    options.json = line.has(kJsonOption);
    options.quiet = line.has('q');
    // An empty list means standard input, as does "-" among the files.
    options.files = line.operands;
    return runBatch(options);
  });
}
