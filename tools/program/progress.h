// tel-geo-batch's progress line on standard error, and the summary of a run
// that follows it on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telgeo::placing {

// What the progress line tells of a file, each in words ("45%", "1,234
// numbers", "3 min 5 s left", "98,765 a second"); an empty one is not shown.
struct ProgressFigures {
  std::string share;
  std::string count;
  std::string left;  // the estimate of the time left
  std::string rate;
};

// "HEAD NAME SHARE, COUNT, LEFT, RATE" in fewer columns than the terminal's
// `columns`, so that it never wraps: a wrapped line would leave its first
// rows behind when it is erased.  What people look for stays longest: the
// name gives way from its start down to its last dozen characters, then the
// rate goes, then the rest of the name, then the estimate; the share and
// the count always stay, and at the very last the line is cut.
std::string fitProgressLine(std::string_view head, std::string_view name,
                            const ProgressFigures& figures, std::size_t columns);

// Text from the input (a file name, a column's name) as a message on the
// terminal may show it: a control character could move the cursor or change
// the terminal's state, so each is shown as '?'.
std::string shownOnTerminal(std::string_view text);

// "1,000,000 numbers placed: 900,000 found, 50,000 not-found, 50,000
// invalid, in 0.21 s".
std::string runSummary(std::uint64_t found, std::uint64_t notFound, std::uint64_t invalid,
                       double seconds);

// `text` broken into lines at its ", " and ": ", each line after the first
// indented by two blanks, so that each takes fewer columns than `columns`
// (a piece too wide even alone is left to the terminal to wrap).  The lines
// are joined by line feeds, with none after the last.
std::string fitSummary(std::string_view text, std::size_t columns);

// One line on standard error while a regular file is read, redrawn at most
// ten times a second, never wider than the terminal, and erased at the end,
// or on SIGINT and SIGTERM before the signal ends the program; then, on a
// terminal, a summary of the whole run.  One at a time: how a signal is
// handled belongs to the whole process.
class Progress {
 public:
  explicit Progress(bool wanted);
  ~Progress();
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
  std::string name_;
  std::uint64_t size_ = 0;
  std::uint64_t read_ = 0;
  Clock::time_point started_ = Clock::now();
  Clock::time_point fileStarted_ = started_;
  std::optional<Clock::time_point> lastDrawn_;
};

}  // namespace telgeo::placing
