#include "tools/program/report.h"

#include <cstdio>
#include <new>

namespace telgeo::placing {
namespace {

std::string& storedProgramName() {
  static std::string name = "tel-geo-tools";
  return name;
}

}  // namespace

int exitStatusOf(FailureKind kind) {
  return kind == FailureKind::kBadRequest ? kExitUsage : kExitFailure;
}

void exitWith(int status, const std::string& message) { throw ProgramExit{status, message}; }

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
  // Each line of a message is a message of its own.
  const auto reportLines = [](std::string_view lines) {
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      report(lines.substr(0, end));
      if (end == std::string_view::npos) break;
      lines.remove_prefix(end + 1);
    }
  };
  try {
    return body();
  } catch (const Failure& failure) {
    reportLines(failure.what());
    return exitStatusOf(failure.kind());
  } catch (const ProgramExit& exit) {
    reportLines(exit.message);
    return exit.status;
  } catch (const std::bad_alloc&) {
    report(outOfMemory);
  }
  return kExitFailure;
}

}  // namespace telgeo::placing
