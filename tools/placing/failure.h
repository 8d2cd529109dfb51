// How a run of a tool ends early.  Whatever ends it (a system call that
// fails, a damaged pair, a table too large, a bad command line) is a Failure,
// thrown where it is found; the program that made the call reports it once
// and turns it into its exit status (tools/program/report.h), and any other
// client (a Python host) turns it into its own error.  Files are owned by
// objects that close them (tools/placing/file_descriptor.h), so nothing
// between needs to catch.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace telgeo::placing {

// What kind of thing went wrong, as far as the library can tell: whose
// mistake it is, not what to do about it.  A program turns a kind into its
// exit status (tools/program/report.h), the Python module into an exception.
enum class FailureKind : std::uint8_t {
  kFailed,      // the data or the system: a faulty table, a damaged pair, a missing file
  kBadRequest,  // what the caller asked for cannot be: an option, a field list, a column
};

// A failure that ends the run.  Its message may hold several lines, each a
// message of its own.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, FailureKind kind = FailureKind::kFailed)
      : std::runtime_error(message), kind_(kind) {}
  FailureKind kind() const { return kind_; }

 private:
  FailureKind kind_;
};

[[noreturn]] void fail(const std::string& message, FailureKind kind = FailureKind::kFailed);

// "what: the system's text for errorNumber".
std::string describeSystemError(std::string_view what, int errorNumber);

}  // namespace telgeo::placing
