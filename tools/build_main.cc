// tel-geo-build [-o DIR] [CSV]: makes the lookup's pair of data files from a
// place table.
#include <getopt.h>

#include <cstdio>
#include <optional>

#include "tools/build.h"
#include "tools/report.h"

namespace {

constexpr char kProgram[] = "tel-geo-build";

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
    "written and the exit status is 1.  Exit status 2: a bad command line.\n";

enum LongOnly { kHelpOption = 256, kVersionOption };

// The options, or the exit status when the command line alone settles the run.
std::optional<int> readOptions(int argc, char** argv, telgeo::tools::BuildOptions& options) {
  static const option kLongOptions[] = {
      {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, kHelpOption},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (;;) {
    const int option = getopt_long(argc, argv, ":o:", kLongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'o':
        options.outputDirectory = optarg;
        break;
      case kHelpOption:
        std::fputs(kHelp, stdout);
        return telgeo::tools::kExitSuccess;
      case kVersionOption:
        std::printf("%s (tel-geo) %s\n", kProgram, TELGEO_VERSION);
        return telgeo::tools::kExitSuccess;
      case ':':
        telgeo::tools::report(std::string("option needs a value: ") + argv[optind - 1] +
                              "; try --help");
        return telgeo::tools::kExitUsage;
      default:
        telgeo::tools::report(std::string("unknown option: ") + argv[optind - 1] +
                              "; try --help");
        return telgeo::tools::kExitUsage;
    }
  }
  if (argc - optind > 1) {
    telgeo::tools::report("one table at most; try --help");
    return telgeo::tools::kExitUsage;
  }
  if (optind < argc) options.tablePath = argv[optind];
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  telgeo::tools::setProgramName(kProgram);
  telgeo::tools::BuildOptions options;
  if (const auto status = readOptions(argc, argv, options)) return *status;
  return telgeo::tools::runBuild(options);
}
