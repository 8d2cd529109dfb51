// The tools' command lines, read with getopt_long.  Each program describes
// its options and operands; --help and --version are everyone's.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telgeo::placing {

// The file name that stands for standard input.
inline constexpr std::string_view kStandardInput = "-";

struct Option {
  int code;          // its short letter, or a number past 255 for a long name alone
  const char* name;  // its long name
  bool takesValue;
};

struct CommandLineShape {
  const char* help;  // what --help prints
  std::span<const Option> options;
  std::size_t mostOperands;     // operands allowed after the options
  const char* tooManyOperands;  // the mistake past them; null: "unexpected argument: X"
};

struct CommandLine {
  std::map<int, std::string> values;  // by option code; "" for an option without a value
  std::vector<std::pair<int, std::string>> given;  // every option, in command-line order
  std::vector<std::string> operands;

  bool has(int code) const { return values.contains(code); }
  // The option's value (the last one given), or `otherwise`.
  std::string valueOr(int code, const std::string& otherwise) const {
    const auto found = values.find(code);
    return found == values.end() ? otherwise : found->second;
  }
  // Every value given to the option, in order.
  std::vector<std::string> all(int code) const {
    std::vector<std::string> all;
    for (const auto& [option, value] : given) {
      if (option == code) all.push_back(value);
    }
    return all;
  }
};

// Reads argv.  --help and --version print their text and end the process
// with status 0; a mistake is a Failure with status 2.
CommandLine readCommandLine(int argc, char** argv, const CommandLineShape& shape);

}  // namespace telgeo::placing
