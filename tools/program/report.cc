#include "tools/program/report.h"

#include <cstdio>
#include <new>

namespace telgeo::tools {
namespace {

std::string& storedProgramName() {
  static std::string name = "tel-geo-tools";
  return name;
}

}  // namespace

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

int runProgram(std::string_view name, const std::function<int()>& body,
               std::string_view outOfMemory) {
  storedProgramName() = std::string(name);
  try {
    return body();
  } catch (const Failure& failure) {
    std::string_view lines = failure.what();
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      report(lines.substr(0, end));
      if (end == std::string_view::npos) break;
      lines.remove_prefix(end + 1);
    }
    return failure.status();
  } catch (const std::bad_alloc&) {
    report(outOfMemory);
  }
  return kExitFailure;
}

}  // namespace telgeo::tools
