// tel-geo-batch's progress line on standard error, and the summary of a run
// that follows it on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace telgeo::tools {

// "HEAD NAME FIGURES" in fewer columns than the terminal's `columns`, so
// that it never wraps: a wrapped line would leave its first rows behind when
// it is erased.  `figures` come most telling first.  The name gives way from
// its start, down to its last few characters; then the figures past the
// share and the count; then the rest of the name; at the very last the line
// is cut.
std::string fitProgressLine(std::string_view head, std::string_view name,
                            std::span<const std::string> figures, std::size_t columns);

// One line on standard error while a regular file is read, redrawn at most
// ten times a second, never wider than the terminal, and erased at the end;
// then, on a terminal, a summary of the whole run.
class Progress {
 public:
  explicit Progress(bool wanted);
  ~Progress() { erase(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void startFile(int descriptor, const std::string& name);
  // `bytes` more of the file read, `numbers` placed in the whole run so far.
  void advance(std::size_t bytes, std::uint64_t numbers);
  void erase();
  // Erases the line and says what the run placed.
  void finish(std::uint64_t found, std::uint64_t notFound, std::uint64_t invalid);

 private:
  using Clock = std::chrono::steady_clock;

  bool wanted_;
  bool shown_ = false;
  bool drawn_ = false;
  std::string name_;
  std::uint64_t size_ = 0;
  std::uint64_t read_ = 0;
  Clock::time_point started_ = Clock::now();
  Clock::time_point fileStarted_ = started_;
  std::optional<Clock::time_point> lastDrawn_;
};

}  // namespace telgeo::tools
