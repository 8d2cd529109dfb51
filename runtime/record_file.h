// Files of fixed-size records, opened by name, read at a record number.
// Every operation that can fail takes the caller's check site and stops the
// run there with the failure's code: the file system's (2 not found, 3 path
// not found, 4 too many open files, 5 access denied) or 100 for a record that
// cannot be read in full.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/run_error.h"

namespace telgeo {

struct RecordFile {
  int descriptor = -1;
  int recordSize = 0;
  std::int64_t position = 0;  // byte offset of the next read
  std::int64_t length = 0;    // the file's length when it was opened
};

// Opens an existing file for reading.  A directory is refused (code 5).
void openRecordFile(RecordFile& file, const char* name, int recordSize, CheckSite site);

// The file's length divided by the record size, rounded down.  A count that
// does not fit 32 bits stops the run with code 201.  The files are inputs that
// nothing writes while a lookup runs, so the length taken at the open serves.
std::int32_t recordCount(const RecordFile& file, CheckSite site);

// Positions at record n; not checked against the file's length.
void seekRecord(RecordFile& file, std::int32_t n);

// Reads one whole record (record.size() must be the record size) at the
// position and moves past it; fewer bytes stop the run with code 100.
void readRecord(RecordFile& file, std::span<std::uint8_t> record, CheckSite site);

void closeRecordFile(RecordFile& file, CheckSite site);

}  // namespace telgeo
