// The lookup's main line: console, key, both data files, one search, end.
#pragma once

namespace telgeo {

// Runs one whole lookup and ends the program; never returns.  The data file
// is opened before the index file, so when both are missing the stop names
// the data file's failure, and bad input never reaches either file.
[[noreturn]] void runLookup();

}  // namespace telgeo
