// tel-geo-build: a place table in, the pair of data files out.
#pragma once

#include <string>

namespace telgeo::placing {

struct BuildOptions {
  std::string tablePath = "-";  // "-": standard input
  std::string outputDirectory = ".";
};

// Reads and checks the whole table, then writes the pair; every problem is
// reported on standard error.  Returns 0 when the pair was written; when
// nothing was, a Failure says why.
int runBuild(const BuildOptions& options);

}  // namespace telgeo::placing
