// Where the running program and the installed default pair lie.
#pragma once

#include <string>

namespace telgeo::tools {

// The directory that holds the running program's executable, or "" when the
// system does not say.
std::string executableDirectory();

// The installed pair: share/tel-geo under the prefix whose bin directory
// holds the running program, so that it follows an installation (a Debian
// package under /usr, a make install under /usr/local, any --prefix).  A
// program run from outside a bin directory (the build tree) names the
// directory its build was configured to install into.
std::string installedPairDirectory();

}  // namespace telgeo::tools
