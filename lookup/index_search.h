// Index search: the walk down the level-order tree of the index file.
#pragma once

#include "lookup/key_entry.h"
#include "runtime/record_file.h"

namespace telgeo {

// Walks the index from record 0, reading one record per level, until a
// record's key equals `key` or the walk leaves the tree.  A match has its
// location decoded from `dataFile` and shown; a miss writes an empty line and
// " Not Found in Index File ".  An index record that cannot be read whole
// (an empty index, for one) stops the run with code 100.
void searchIndex(PhoneKey key, RecordFile& indexFile, RecordFile& dataFile);

}  // namespace telgeo
