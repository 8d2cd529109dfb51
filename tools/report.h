// How the tools speak to their user, and how a run of one ends.
//
// Every message is one line on standard error that begins with the
// program's name.  Problems in the input (bad rows, findings in a pair) are
// data that the caller reports and counts.  Whatever ends a run (a system
// call that fails, a table too large, a bad command line) is a Failure,
// thrown where it is found and reported once, by runProgram, which turns it
// into the exit status.  Files are owned by objects that close them
// (tools/file_descriptor.h), so nothing between needs to catch.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace telgeo::tools {

// The exit statuses the tools share.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // bad input, a damaged pair, a system error
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

const std::string& programName();

// Writes "NAME: message" and a line end to standard error.
void report(std::string_view message);

// A failure that ends the run with `status`.  Its message may hold several
// lines, each reported as a message of its own; without one the run ends
// quietly.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, int status = kExitFailure)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

[[noreturn]] void fail(const std::string& message, int status = kExitFailure);

// "what: the system's text for errorNumber".
std::string describeSystemError(std::string_view what, int errorNumber);

// Names the program in every message, runs `body` and returns its exit
// status; a Failure is reported and gives its status, running out of memory
// is reported as `outOfMemory` and gives status 1.
int runProgram(std::string_view name, const std::function<int()>& body,
               std::string_view outOfMemory = "out of memory");

}  // namespace telgeo::tools
