/*
 * Builds getopt_long's short and long tables from a program's option list, adds --help and
 * --version, and collects option values and operands. Any mistake ends the run as a bad-request
 * failure.
 */
#include "tools/program/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "tools/program/report.h"

namespace telgeo::placing {
namespace {

// Past 255, so no short letter can match these codes.
enum Everyone { kHelpOption = 1000, kVersionOption };

[[noreturn]] void usageMistake(const std::string& what) {
  fail(what + "; try --help", FailureKind::kBadRequest);
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv, const CommandLineShape& shape) {
  std::vector<option> longOptions;
  // ':' first: a missing value is told apart from an unknown option.
  std::string shortOptions = ":";
  for (const Option& known : shape.options) {
    longOptions.push_back(
        {known.name, known.takesValue ? required_argument : no_argument, nullptr, known.code});
    // Codes of 256 or more have only a long name.
    if (known.code < 256) {
      shortOptions += static_cast<char>(known.code);
      if (known.takesValue) shortOptions += ':';
    }
  }
  longOptions.push_back({"help", no_argument, nullptr, kHelpOption});
  longOptions.push_back({"version", no_argument, nullptr, kVersionOption});
  // getopt_long needs this all-zero entry to end its table.
  longOptions.push_back({nullptr, 0, nullptr, 0});

  CommandLine line;
  // Silences getopt's own messages and restarts its scan, so these messages are the only ones
  // shown.
  opterr = 0;
  optind = 1;
  for (;;) {
    const int found = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
    if (found == -1) break;
    if (found == kHelpOption) {
      std::fputs(shape.help, stdout);
      std::exit(kExitSuccess);
    }
    if (found == kVersionOption) {
      std::printf("%s (tel-geo) %s\n", programName().c_str(), TELGEO_VERSION);
      std::exit(kExitSuccess);
    }
    if (found == ':') usageMistake(std::string("option needs a value: ") + argv[optind - 1]);
    if (found == '?') usageMistake(std::string("unknown option: ") + argv[optind - 1]);
    // A repeated option overwrites its value here, while `given` keeps every occurrence.
    line.values[found] = optarg != nullptr ? optarg : "";
    line.given.emplace_back(found, line.values[found]);
  }
  for (int at = optind; at < argc; ++at) line.operands.emplace_back(argv[at]);
  // With mostOperands 1 and operands "a b", the message is "unexpected argument: b".
  if (line.operands.size() > shape.mostOperands) {
    usageMistake(shape.tooManyOperands != nullptr
                     ? std::string(shape.tooManyOperands)
                     : "unexpected argument: " + line.operands[shape.mostOperands]);
  }
  return line;
}

}  // namespace telgeo::placing
