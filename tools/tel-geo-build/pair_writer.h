// Putting a new pair in place without losing the old one.  Both files are
// written whole to temporary files in the same directory and flushed to disk
// before either replaces an old file; then the data file and the index are
// renamed into place one right after the other, and the directory is
// flushed.  The two renames are not one atomic step: a reader between them
// sees the new data file with the old index.
#pragma once

#include <string>
#include <string_view>

namespace telgeo::placing {

// Replaces the pair in `directory` with `index` and `data`.  When it fails
// (a Failure), the old pair is as it was (a second rename that fails puts
// the old data file back) and no temporary file is left behind.
void replacePair(const std::string& directory, std::string_view index, std::string_view data);

}  // namespace telgeo::placing
