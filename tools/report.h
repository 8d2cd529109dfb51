// How the tools speak to their user: every message is one line on standard
// error that begins with the program's name, and a run that cannot go on ends
// through one exception that the program's run function turns into status 1.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace telgeo::tools {

// Set once by each program's main, before anything is reported.
void setProgramName(std::string_view name);
const std::string& programName();

// Writes "NAME: message" and a line end to standard error.
void report(std::string_view message);

// A failure that ends the run: reported once, then the program exits 1.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message);

// "what: the system's text for errorNumber".
std::string describeSystemError(std::string_view what, int errorNumber);

// The exit statuses the tools share.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // bad input, a damaged pair, a system error
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

}  // namespace telgeo::tools
