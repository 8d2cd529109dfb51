// tel-geo-batch [-d DIR] [-c COLUMN [-H]] [--json] [-q] [FILE]...: the place of
// every telephone number in a list.
#include <cstddef>
#include <cstdint>

#include "tools/batch/batch.h"
#include "tools/program/options.h"
#include "tools/program/installed_pair.h"
#include "tools/program/report.h"

namespace {

using namespace telgeo::tools;

constexpr int kJsonOption = 256;
constexpr Option kOptions[] = {
    {'d', "directory", true},
    {'c', "column", true},
    {'H', "no-header", false},
    {kJsonOption, "json", false},
    {'q', "quiet", false},
};

std::string help() {
  return "Usage: tel-geo-batch [-d DIR] [-c COLUMN [-H]] [--json] [-q] [FILE]...\n"
         "Places every North American telephone number of the FILEs (standard input\n"
         "when there are none, or for \"-\"): one number a line, written any way\n"
         "people write them, or with -c a column of a CSV table with a header row.\n"
         "Writes one row per line or record, in input order, as CSV with the\n"
         "columns number,place,code,status (or the table's own, then\n"
         "place,code,status); status is found, not-found or invalid.  Irregular\n"
         "records are placed all the same and reported as FILE:LINE: what.\n"
         "\n"
         "  -d, --directory=DIR  the pair (default: the current directory if it holds\n"
         "                       tel-geo.ndx, else this program's directory if it\n"
         "                       does, else the installed pair)\n"
         "  -c, --column=COLUMN  read CSV; COLUMN, a header name or a number from 1,\n"
         "                       holds the numbers\n"
         "  -H, --no-header      with -c: the CSV has no header row, and COLUMN is a\n"
         "                       number\n"
         "      --json           write JSON Lines instead of CSV\n"
         "  -q, --quiet          no progress display or summary on a terminal\n"
         "      --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "\n"
         "Exit status: 0; 1 for a damaged pair, a FILE that cannot be read (the\n"
         "others are still placed), an irregular record or a failed write; 2 for\n"
         "a bad command line or an unknown COLUMN.\n"
         "The installed default pair is in " +
         installedPairDirectory() + ".\n";
}

}  // namespace

int main(int argc, char** argv) {
  return runProgram("tel-geo-batch", [&] {
    const std::string helpText = help();
    const CommandLine line =
        readCommandLine(argc, argv, {helpText.c_str(), kOptions, SIZE_MAX, nullptr});
    BatchOptions options;
    if (line.has('d')) options.directory = line.valueOr('d', "");
    if (line.has('c')) options.column = line.valueOr('c', "");
    options.noHeader = line.has('H');
    if (options.noHeader && !options.column) fail("-H goes with -c; try --help", kExitUsage);
    options.json = line.has(kJsonOption);
    options.quiet = line.has('q');
    options.files = line.operands;
    return runBatch(options);
  });
}
