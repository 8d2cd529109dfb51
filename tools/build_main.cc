// tel-geo-build [-o DIR] [CSV]: makes the lookup's pair of data files from a
// place table.
#include "tools/build.h"
#include "tools/command_line.h"
#include "tools/report.h"

namespace {

// A compile-time constant: the installed directory comes from the TELGEO_DATA_DIR macro, joined to
// the literal by string concatenation.
constexpr char kHelp[] =
    "Usage: tel-geo-build [-o DIR] [CSV]\n"
    "Makes tel-geo.ndx and tel-geo.dat from a place table: UTF-8 CSV with the\n"
    "header prefix,place,code, read from CSV or, when it is absent or \"-\",\n"
    "from standard input.\n"
    "\n"
    "  -o, --output=DIR  write the pair into DIR (default: the current directory)\n"
    "      --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Every bad row is reported as FILE:LINE: what is wrong; then nothing is\n"
    "written and the exit status is 1.  Exit status 2: a bad command line.\n"
    "The installed default pair is in " TELGEO_DATA_DIR ".\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace telgeo::tools;
  setProgramName("tel-geo-build");
  CommandLine commandLine;
  // A returned status means the run ends now, as for --help, --version or a bad command line;
  // otherwise `commandLine` has been filled in.
  if (const auto status = readCommandLine(argc, argv, {kHelp, 'o', "output", true}, commandLine)) {
    return *status;
  }
  BuildOptions options;
  options.outputDirectory = commandLine.directory;
  // Without an operand, `tablePath` keeps its default, which the help says means standard input.
  if (commandLine.operand) options.tablePath = *commandLine.operand;
  return runBuild(options);
}
