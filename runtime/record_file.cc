/*
 * Reads files of fixed-size records by record number. openRecordFile fills a RecordFile with the
 * descriptor, record size and the length taken at open. seekRecord sets the byte offset that
 * RecordFile keeps, and readRecord reads at that offset with pread, so the descriptor's own offset
 * is never used. Every failure stops the run through runError at the caller's check site.
 */
#include "runtime/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <limits>

namespace telgeo {

void openRecordFile(RecordFile& file, const char* name, int recordSize, CheckSite site) {
  // Read-only: the lookup never writes its files, and a pair installed where
  // this user may not write must still be readable.
  const int descriptor = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  // The errno is mapped as a read failure, so a missing file gives code 2.
  if (descriptor < 0) runError(errorCodeFor(errno, false), site);
  struct stat status {};
  if (fstat(descriptor, &status) != 0) runError(errorCodeFor(errno, false), site);
  // Opening a directory read-only can succeed, so it is refused here with code 5.
  if (S_ISDIR(status.st_mode)) runError(kErrorAccessDenied, site);
  file = RecordFile{descriptor, recordSize, 0, status.st_size};
}

std::int32_t recordCount(const RecordFile& file, CheckSite site) {
  // Integer division drops a trailing partial record: a 10-byte file of 4-byte records counts 2.
  const long long count = file.length / file.recordSize;
  checkRange(count, 0, std::numeric_limits<std::int32_t>::max(), site);
  return static_cast<std::int32_t>(count);
}

void seekRecord(RecordFile& file, std::int32_t n) {
  // The product is taken in 64 bits, so a large record number times the record size cannot
  // overflow int.
  file.position = static_cast<std::int64_t>(n) * file.recordSize;
}

void readRecord(RecordFile& file, std::span<std::uint8_t> record, CheckSite site) {
  std::size_t got = 0;
  while (got < record.size()) {
    // pread can return fewer bytes than asked, so the loop keeps reading until the record is full
    // and retries after EINTR.
    const ssize_t n = pread(file.descriptor,
                            record.data() + got,
                            record.size() - got,
                            static_cast<off_t>(file.position + static_cast<std::int64_t>(got)));
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      // End of file before the record is full stops the run with code 100, so a partial record is
      // never returned.
      runError(kErrorShortRead, site);
    } else if (errno != EINTR) {
      runError(errorCodeFor(errno, false), site);
    }
  }
  // The position moves only after a whole record is read, so consecutive reads take records in
  // order.
  file.position += static_cast<std::int64_t>(got);
}

void closeRecordFile(RecordFile& file, CheckSite site) {
  if (close(file.descriptor) != 0) runError(errorCodeFor(errno, false), site);
  file.descriptor = -1;
}

}  // namespace telgeo
