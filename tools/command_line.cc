/*
 * Reads a tool's command line with getopt_long into CommandLine: the directory option's value,
 * then at most one operand. It returns an exit status when --help or --version has printed its
 * text, or when a mistake has been reported with kExitUsage. Otherwise it returns nullopt and the
 * caller goes on with the filled CommandLine.
 */
#include "tools/command_line.h"

#include <getopt.h>

#include <array>
#include <cstdio>

#include "tools/report.h"

namespace telgeo::tools {
namespace {

// Starting at 256 keeps the long-only codes clear of every char that a short option can return.
enum LongOnly { kHelpOption = 256, kVersionOption };

int usageMistake(const std::string& what) {
  report(what + "; try --help");
  return kExitUsage;
}

}  // namespace

std::optional<int> readCommandLine(int argc, char** argv, const CommandLineShape& shape,
                                   CommandLine& into) {
  const std::array<option, 4> longOptions = {{
      {shape.directoryName, required_argument, nullptr, shape.directoryLetter},
      {"help", no_argument, nullptr, kHelpOption},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  }};
  // ':' first: a missing value is told apart from an unknown option.
  const std::array<char, 4> shortOptions = {':', shape.directoryLetter, ':', '\0'};
  // This stops getopt_long from printing its own messages, so that every mistake goes through
  // usageMistake.
  opterr = 0;
  for (;;) {
    const int found = getopt_long(argc, argv, shortOptions.data(), longOptions.data(), nullptr);
    if (found == -1) break;
    if (found == shape.directoryLetter) {
      into.directory = optarg;
    } else if (found == kHelpOption) {
      std::fputs(shape.help, stdout);
      return kExitSuccess;
    } else if (found == kVersionOption) {
      std::printf("%s (tel-geo) %s\n", programName().c_str(), TELGEO_VERSION);
      return kExitSuccess;
    } else if (found == ':') {
      // argv[optind - 1] is the argument that getopt_long just stepped past.
      return usageMistake(std::string("option needs a value: ") + argv[optind - 1]);
    } else {
      return usageMistake(std::string("unknown option: ") + argv[optind - 1]);
    }
  }
  const int operands = argc - optind;
  // This rejects a second operand, or any operand at all when the tool takes none.
  if (operands > (shape.takesOperand ? 1 : 0)) {
    return usageMistake(shape.takesOperand ? std::string("one table at most")
                                           : std::string("unexpected argument: ") + argv[optind]);
  }
  if (operands == 1) into.operand = argv[optind];
  return std::nullopt;
}

}  // namespace telgeo::tools
