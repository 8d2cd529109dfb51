// The tools' command lines, read with getopt_long: one option naming a
// directory, at most one operand, --help and --version.
#pragma once

#include <optional>
#include <string>

namespace telgeo::tools {

struct CommandLineShape {
  const char* help;           // what --help prints
  char directoryLetter;       // the short option that names the directory
  const char* directoryName;  // its long name
  bool takesOperand;          // whether one operand (a file name) may follow
};

struct CommandLine {
  std::string directory = ".";
  std::optional<std::string> operand;
};

// Fills `into` from argv.  Returns the exit status when the command line
// alone settles the run: --help, --version, or a mistake (reported, status 2).
std::optional<int> readCommandLine(int argc, char** argv, const CommandLineShape& shape,
                                   CommandLine& into);

}  // namespace telgeo::tools
