// tel-geo-build [-o DIR] [CSV]: makes the lookup's pair of data files from a
// place table.
#include "tools/program/data_directory.h"
#include "tools/program/options.h"
#include "tools/program/report.h"
#include "tools/tel-geo-build/build.h"

namespace {

using namespace telgeo::placing;

// Only -o/--output is declared, and it takes a value (DIR).
constexpr Option kOptions[] = {{'o', "output", true}};

// The installed data directory is looked up each time the help is built, so it is not a fixed
// string.
std::string help() {
  return "Usage: tel-geo-build [-o DIR] [CSV]\n"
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
         "The installed default pair is in " +
         installedDataDirectory() + ".\n";
}

}  // namespace

// runProgram gets the program name, the body to run and the message for running out of memory.
int main(int argc, char** argv) {
  return runProgram(
      "tel-geo-build",
      [&] {
        const std::string helpText = help();
        // The 1 lets at most one operand through; a second one is refused with "one table at
        // most".
        const CommandLine line =
            readCommandLine(argc, argv, {helpText.c_str(), kOptions, 1, "one table at most"});
        BuildOptions options;
        options.outputDirectory = line.valueOr('o', ".");
        // With no operand, tablePath keeps its default "-", so the table is read from standard
        // input.
        if (!line.operands.empty()) options.tablePath = line.operands.front();
        return runBuild(options);
      },
      "out of memory; nothing written");  // the pair is written whole or not at all
}
