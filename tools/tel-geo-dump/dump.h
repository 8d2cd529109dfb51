// tel-geo-dump: the pair in a directory back to the place table, checked as
// it is read.
#pragma once

#include <string>

namespace telgeo::placing {

struct DumpOptions {
  std::string directory = ".";
};

// Writes the header and one CSV row per sound key, in key order, to standard
// output, and each finding to standard error.  Returns the exit status: 0 for
// a sound pair, 1 for findings; a file that cannot be read is a Failure.
int runDump(const DumpOptions& options);

}  // namespace telgeo::placing
