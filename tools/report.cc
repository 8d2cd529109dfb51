#include "tools/report.h"

#include <cstdio>
#include <cstring>

namespace telgeo::tools {
namespace {

std::string& storedProgramName() {
  static std::string name = "tel-geo-tools";
  return name;
}

}  // namespace

void setProgramName(std::string_view name) { storedProgramName() = std::string(name); }

const std::string& programName() { return storedProgramName(); }

void report(std::string_view message) {
  // One write per message, so that lines from a tool and from anything
  // sharing its standard error never interleave mid-line.
  std::string line = programName();
  line += ": ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void fail(const std::string& message) { throw Failure(message); }

std::string describeSystemError(std::string_view what, int errorNumber) {
  std::string text(what);
  text += ": ";
  text += std::strerror(errorNumber);
  return text;
}

}  // namespace telgeo::tools
