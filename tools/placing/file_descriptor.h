// Open files owned by an object that closes them, and whole reads and writes
// on them that fail the run (a Failure) naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace telgeo::placing {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return descriptor_; }
  // Gives the descriptor up without closing it.
  int release();
  // Closes now; a failed close fails the run naming `name`, since a file
  // that was written may not be whole then.
  void close(std::string_view name);

 private:
  int descriptor_ = -1;
};

// `directory` joined with a file name, as messages show it.
std::string pathIn(const std::string& directory, std::string_view name);

// The one way the tools open a file to read it; a Failure names one that
// cannot be opened.
FileDescriptor openForReading(const std::string& path);

// Reads `descriptor` to its end a piece of at most kReadPiece bytes at a
// time, and gives each piece to `take`.  Returns 0, or the error number of a
// read that failed (what `take` throws goes through).
inline constexpr std::size_t kReadPiece = 1 << 20;
int readPieces(int descriptor, const std::function<void(std::string_view piece)>& take);

// Everything left to read from `descriptor`.
std::vector<std::uint8_t> readWhole(int descriptor, std::string_view name);

// Writes all of `bytes`.
void writeWhole(int descriptor, std::string_view bytes, std::string_view name);

}  // namespace telgeo::placing
