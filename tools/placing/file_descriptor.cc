#include "tools/placing/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "runtime/write_all.h"
#include "tools/placing/failure.h"

namespace telgeo::tools {
namespace {

constexpr std::size_t kReadChunk = 1 << 20;

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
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
  if (::close(release()) != 0) fail(describeSystemError(std::string(name) + ": cannot write", errno));
}

std::string pathIn(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

FileDescriptor openForReading(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) fail(describeSystemError(path, errno));
  return FileDescriptor(descriptor);
}

std::vector<std::uint8_t> readWhole(int descriptor, std::string_view name) {
  // A regular file goes into a buffer of its size from the start, with a
  // byte to spare that lets the read see its end without growing it.
  struct stat status {};
  const bool sized = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  std::vector<std::uint8_t> bytes(sized ? static_cast<std::size_t>(status.st_size) + 1 : 0);
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(size + kReadChunk);
    const ssize_t got = read(descriptor, bytes.data() + size, bytes.size() - size);
    if (got > 0) {
      size += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      fail(describeSystemError(name, errno));
    }
  }
  bytes.resize(size);
  return bytes;
}

void writeWhole(int descriptor, std::string_view bytes, std::string_view name) {
  if (const int error = writeAll(descriptor, std::span<const char>(bytes.data(), bytes.size()));
      error != 0) {
    fail(describeSystemError(name, error));
  }
}

}  // namespace telgeo::tools
