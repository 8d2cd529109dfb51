/*
 * Throws a Failure of the given kind, and builds messages that pair a label with strerror's text.
 */
#include "tools/placing/failure.h"

#include <cstring>

namespace telgeo::placing {

void fail(const std::string& message, FailureKind kind) { throw Failure(message, kind); }

std::string describeSystemError(std::string_view what, int errorNumber) {
  std::string text(what);
  text += ": ";
  text += std::strerror(errorNumber);
  return text;
}

}  // namespace telgeo::placing
