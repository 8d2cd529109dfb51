#include "tools/program/progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "runtime/write_all.h"
#include "tools/program/report.h"

namespace telgeo::tools {
namespace {

// Back to the start of the line, and the line cleared.
constexpr std::string_view kErase = "\r\x1b[K";

// "1,234,567".
std::string grouped(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) text += ',';
    text += digits[at];
  }
  return text;
}

// "42 s", "3 min 5 s", "2 h 10 min".
std::string duration(std::uint64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) {
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  }
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

// A UTF-8 byte that continues a character rather than starting one.
bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Terminal columns that UTF-8 text takes, a character to a column.
std::size_t columnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (char c : text) columns += continuesCharacter(c) ? 0 : 1;
  return columns;
}

// The start, or the end, of `text` that takes at most `columns` columns,
// cut on a character's start.
std::string_view firstColumns(std::string_view text, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t taken = 0; at < text.size() && taken < columns; ++taken) {
    ++at;
    while (at < text.size() && continuesCharacter(text[at])) ++at;
  }
  return text.substr(0, at);
}

std::string_view lastColumns(std::string_view text, std::size_t columns) {
  std::size_t at = text.size();
  for (std::size_t taken = 0; at > 0 && taken < columns; ++taken) {
    --at;
    while (at > 0 && continuesCharacter(text[at])) --at;
  }
  return text.substr(at);
}

// A file name as the terminal may show it: a control character could move
// the cursor or change the terminal's state, so each is shown as '?'.
std::string shownOnTerminal(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

// The columns of the terminal on standard error; 80 when it does not say.
std::size_t terminalColumns() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

std::string fitProgressLine(std::string_view head, std::string_view name,
                            std::span<const std::string> figures, std::size_t columns) {
  const std::size_t room = columns - 1;
  constexpr std::string_view kEllipsis = "\u2026";
  constexpr std::size_t kLeastOfTheName = 12;
  // The share and the count always stay.
  constexpr std::size_t kFiguresKept = 2;
  for (std::size_t kept = figures.size(); kept >= kFiguresKept; --kept) {
    std::string shown;
    for (std::size_t i = 0; i < kept; ++i) shown += (i > 0 ? ", " : "") + figures[i];
    const std::string whole = std::string(head) + std::string(name) + " " + shown;
    if (columnsOf(whole) <= room) return whole;
    const std::size_t fixed = columnsOf(head) + columnsOf(kEllipsis) + 1 + columnsOf(shown);
    const std::size_t nameRoom = room > fixed ? room - fixed : 0;
    if (nameRoom >= kLeastOfTheName || (kept == kFiguresKept && nameRoom > 0)) {
      return std::string(head) + std::string(kEllipsis) + std::string(lastColumns(name, nameRoom)) +
             " " + shown;
    }
  }
  return std::string(firstColumns(std::string(head) + figures[0] + ", " + figures[1], room));
}

Progress::Progress(bool wanted) : wanted_(wanted && isatty(STDERR_FILENO) == 1) {}

void Progress::startFile(int descriptor, const std::string& name) {
  struct stat status {};
  shown_ = wanted_ && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size > 0;
  name_ = shownOnTerminal(name);
  size_ = shown_ ? static_cast<std::uint64_t>(status.st_size) : 0;
  read_ = 0;
  fileStarted_ = Clock::now();
  lastDrawn_.reset();
}

void Progress::advance(std::size_t bytes, std::uint64_t numbers) {
  read_ += bytes;
  if (!shown_) return;
  const auto now = Clock::now();
  if (lastDrawn_ && now - *lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double fileSeconds = std::chrono::duration<double>(now - fileStarted_).count();
  // Most telling first: what gives way to a narrow terminal comes last.
  std::vector<std::string> figures = {std::to_string(read_ * 100 / size_) + "%",
                                      grouped(numbers) + " numbers"};
  if (read_ < size_) {
    const double left = fileSeconds * static_cast<double>(size_ - read_) /
                        static_cast<double>(read_);
    figures.push_back(duration(static_cast<std::uint64_t>(left + 0.5)) + " left");
  }
  if (seconds >= 0.1) {
    figures.push_back(grouped(static_cast<std::uint64_t>(numbers / seconds)) + " a second");
  }
  const std::string line =
      std::string(kErase) + fitProgressLine(programName() + ": ", name_, figures,
                                            terminalColumns());
  drawn_ = writeAll(STDERR_FILENO, std::span<const char>(line.data(), line.size())) == 0;
}

void Progress::erase() {
  if (!drawn_) return;
  writeAll(STDERR_FILENO, std::span<const char>(kErase.data(), kErase.size()));
  drawn_ = false;
}

void Progress::finish(std::uint64_t found, std::uint64_t notFound, std::uint64_t invalid) {
  erase();
  if (!wanted_) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  report(grouped(found + notFound + invalid) + " numbers placed: " + grouped(found) + " found, " +
         grouped(notFound) + " not-found, " + grouped(invalid) + " invalid, in " + time);
}

}  // namespace telgeo::tools
