// tel-geo-dump [-d DIR]: the place table of the pair in DIR, checked as it is
// read.
#include "tools/program/data_directory.h"
#include "tools/program/options.h"
#include "tools/program/report.h"
#include "tools/tel-geo-dump/dump.h"

namespace {

using namespace telgeo::placing;

// Only -d/--directory is declared, and it takes a value (DIR).
constexpr Option kOptions[] = {{'d', "directory", true}};

// The help text gives exit status 1 for findings as well as for an unreadable file, matching what
// runDump returns or fails with.
std::string help() {
  return "Usage: tel-geo-dump [-d DIR]\n"
         "Writes the place table of tel-geo.ndx and tel-geo.dat as UTF-8 CSV to\n"
         "standard output: the header prefix,place,code, then one row per key in\n"
         "key order.  Checks the pair as it reads it and reports each finding on\n"
         "standard error; only keys the lookup would find are listed.\n"
         "\n"
         "  -d, --directory=DIR  read the pair in DIR (default: the current directory)\n"
         "      --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "\n"
         "Exit status: 0 for a sound pair, 1 for findings or a file that cannot be\n"
         "read, 2 for a bad command line.\n"
         "The installed default pair is in " +
         installedDataDirectory() + ".\n";
}

}  // namespace

int main(int argc, char** argv) {
  return runProgram("tel-geo-dump", [&] {
    const std::string helpText = help();
    // The 0 allows no operands at all, so there is no message for too many to go with it.
    const CommandLine line = readCommandLine(argc, argv, {helpText.c_str(), kOptions, 0, nullptr});
    // DumpOptions is built from its only field: the directory, "." by default.
    return runDump({line.valueOr('d', ".")});
  });
}
