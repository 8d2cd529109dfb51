/*
 * Writes a whole span: each successful write drops the written prefix, and a write interrupted by
 * a signal is retried.
 */
#include "runtime/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace telgeo {

int writeAll(int descriptor, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that takes zero bytes is reported as EIO, so the loop cannot spin forever.
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

}  // namespace telgeo
