// tel-geo-dump [-d DIR]: the place table of the pair in DIR, checked as it is
// read.
#include <getopt.h>

#include <cstdio>
#include <optional>

#include "tools/dump.h"
#include "tools/report.h"

namespace {

// The name used in messages and in the version line.
constexpr char kProgram[] = "tel-geo-dump";

constexpr char kHelp[] =
    "Usage: tel-geo-dump [-d DIR]\n"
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
    "read, 2 for a bad command line.\n";

// Long-only options get values above any character, so they can never clash with a short option
// letter.
enum LongOnly { kHelpOption = 256, kVersionOption };

// The options, or the exit status when the command line alone settles the run.
std::optional<int> readOptions(int argc, char** argv, telgeo::tools::DumpOptions& options) {
  static const option kLongOptions[] = {
      {"directory", required_argument, nullptr, 'd'},
      {"help", no_argument, nullptr, kHelpOption},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  // Keeps getopt_long from printing its own messages; every error is reported here in the
  // program's own form.
  opterr = 0;
  for (;;) {
    // The leading colon makes a missing value return ':' rather than '?', which is what tells
    // "needs a value" apart from "unknown option".
    const int option = getopt_long(argc, argv, ":d:", kLongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'd':
        options.directory = optarg;
        break;
      case kHelpOption:
        std::fputs(kHelp, stdout);
        return telgeo::tools::kExitSuccess;
      case kVersionOption:
        std::printf("%s (tel-geo) %s\n", kProgram, TELGEO_VERSION);
        return telgeo::tools::kExitSuccess;
      case ':':
        // After a missing value, optind has moved past the option, so argv[optind - 1] is the
        // argument that held it.
        telgeo::tools::report(std::string("option needs a value: ") + argv[optind - 1] +
                              "; try --help");
        return telgeo::tools::kExitUsage;
      default:
        telgeo::tools::report(std::string("unknown option: ") + argv[optind - 1] +
                              "; try --help");
        return telgeo::tools::kExitUsage;
    }
  }
  // Any operand left after the options is refused: the directory can be given only through -d.
  if (optind < argc) {
    telgeo::tools::report(std::string("unexpected argument: ") + argv[optind] +
                          "; try --help");
    return telgeo::tools::kExitUsage;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  telgeo::tools::setProgramName(kProgram);
  telgeo::tools::DumpOptions options;
  // Help, version or a bad command line ends the run with its status before any file is touched.
  if (const auto status = readOptions(argc, argv, options)) return *status;
  return telgeo::tools::runDump(options);
}
