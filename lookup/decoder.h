// Location decoding: one entry of one block of the data file, expanded into
// its twelve-character location text.
#pragma once

#include "runtime/record_file.h"
#include "runtime/short_string.h"

namespace telgeo {

// A place name in the first ten characters, a state or province code in the
// last two.
using LocationText = ShortString<12>;

// Reads block `blockNumber` (0 to 511) of `dataFile` and expands entry
// `entryNumber` (1 to 127; 0 also means the first entry): blank-run bytes
// become blanks, and characters past the twelfth are dropped.  A block that
// cannot be read whole stops the run with code 100, and a chain or an entry
// that runs past the end of the block with code 201.
LocationText decodeEntry(RecordFile& dataFile, int blockNumber, int entryNumber);

}  // namespace telgeo
