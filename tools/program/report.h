// How the tools speak to their user, and how a run of one ends.
//
// Every message is one line on standard error that begins with the
// program's name.  Problems in the input (bad rows, findings in a pair) are
// data that the caller reports and counts.  A Failure
// (tools/placing/failure.h) is reported once, by runProgram, which turns it
// into the exit status.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tools/placing/failure.h"

namespace telgeo::placing {

// The exit statuses the programs share; a program may give more of its own.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // bad input, a damaged pair, a system error
inline constexpr int kExitUsage = 2;    // the command line itself is wrong

// The status a Failure of `kind` ends a run with: a bad request is a usage
// mistake, anything else a failure.
int exitStatusOf(FailureKind kind);

// Ends the run with `status`, which the program chose, after `message` (none
// when it is empty): runProgram reports it as it reports a Failure.
struct ProgramExit {
  int status;
  std::string message;
};
[[noreturn]] void exitWith(int status, const std::string& message);

const std::string& programName();

// Writes "NAME: message" and a line end to standard error.
void report(std::string_view message);

// Names the program in every message, runs `body` and returns its exit
// status; a Failure or a ProgramExit is reported and gives its status,
// running out of memory is reported as `outOfMemory` and gives status 1.
int runProgram(std::string_view name, const std::function<int()>& body,
               std::string_view outOfMemory = "out of memory");

}  // namespace telgeo::placing
