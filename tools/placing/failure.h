// How a run of a tool ends early.  Whatever ends it (a system call that
// fails, a damaged pair, a table too large, a bad command line) is a Failure,
// thrown where it is found; the program that made the call reports it once
// and turns it into its exit status (tools/program/report.h), and any other
// client (a Python host) turns it into its own error.  Files are owned by
// objects that close them (tools/placing/file_descriptor.h), so nothing
// between needs to catch.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace telgeo::tools {

// The exit statuses the tools share.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // bad input, a damaged pair, a system error
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

// A failure that ends the run with `status`.  Its message may hold several
// lines, each a message of its own; without one the run ends quietly.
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

}  // namespace telgeo::tools
