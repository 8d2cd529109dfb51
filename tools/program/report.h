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

namespace telgeo::tools {

const std::string& programName();

// Writes "NAME: message" and a line end to standard error.
void report(std::string_view message);

// Names the program in every message, runs `body` and returns its exit
// status; a Failure is reported and gives its status, running out of memory
// is reported as `outOfMemory` and gives status 1.
int runProgram(std::string_view name, const std::function<int()>& body,
               std::string_view outOfMemory = "out of memory");

}  // namespace telgeo::tools
