#include "tools/placing/failure.h"

#include <cstring>

namespace telgeo::tools {

void fail(const std::string& message, int status) { throw Failure(message, status); }

std::string describeSystemError(std::string_view what, int errorNumber) {
  std::string text(what);
  text += ": ";
  text += std::strerror(errorNumber);
  return text;
}

}  // namespace telgeo::tools
