/*
 * Gives file descriptors an owner that closes them, and opens, reads and writes files so that any
 * error throws a Failure naming the file. readWhole collects what readPieces reads in
 * kReadPiece-sized pieces. writeWhole hands its bytes to writeAll.
 */
#include "tools/placing/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "runtime/write_all.h"
#include "tools/placing/failure.h"

namespace telgeo::placing {

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // The old descriptor closes before the other's is taken over. release leaves the other at -1,
    // so its destructor closes nothing.
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

void FileDescriptor::close(std::string_view name) {
  // release runs before ::close, so even a failed close leaves nothing for the destructor to close
  // again.
  if (::close(release()) != 0)
    fail(describeSystemError(std::string(name) + ": cannot write", errno));
}

std::string pathIn(const std::string& directory, std::string_view name) {
  std::string path = directory;
  // The slash is added only when missing, so "data" and "data/" both give "data/name".
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

FileDescriptor openForReading(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) fail(describeSystemError(path, errno));
  return FileDescriptor(descriptor);
}

int readPieces(int descriptor, const std::function<void(std::string_view piece)>& take) {
  std::string piece(kReadPiece, '\0');
  for (;;) {
    const ssize_t got = read(descriptor, piece.data(), piece.size());
    if (got > 0) {
      take(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    } else if (got == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

std::vector<std::uint8_t> readWhole(int descriptor, std::string_view name) {
  // A regular file's buffer is of its size from the start.
  std::vector<std::uint8_t> bytes;
  struct stat status {};
  // For a pipe, another non-regular file or a failed fstat, nothing is reserved and the vector
  // grows as pieces arrive.
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  }
  const int error = readPieces(descriptor, [&bytes](std::string_view piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  });
  if (error != 0) fail(describeSystemError(name, error));
  return bytes;
}

void writeWhole(int descriptor, std::string_view bytes, std::string_view name) {
  if (const int error = writeAll(descriptor, std::span<const char>(bytes.data(), bytes.size()));
      error != 0) {
    fail(describeSystemError(name, error));
  }
}

}  // namespace telgeo::placing
