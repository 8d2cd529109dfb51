// Where a program finds its data: the installed data directory, which
// follows the installation the program runs from, and the search that
// prefers a directory the user is in or a build tree.
#pragma once

#include <string>
#include <string_view>

namespace telgeo::placing {

// The directory that holds the running program's executable, or "" when the
// system does not say.
std::string executableDirectory();

// The installed data: share/tel-geo under the prefix whose bin directory
// holds the running program, so that it follows an installation (a Debian
// package under /usr, a make install under /usr/local, any --prefix).  A
// program run from outside a bin directory (the build tree) names the
// directory its build was configured to install into.
std::string installedDataDirectory();

// The first directory that holds `fileName`: the current directory, else
// the running program's directory (a build tree, where the build copies the
// data beside the programs), else the installed data directory.
std::string dataDirectory(std::string_view fileName);

}  // namespace telgeo::placing
