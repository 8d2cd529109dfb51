#include "tools/program/progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <initializer_list>

#include "runtime/write_all.h"
#include "tools/program/report.h"

namespace telgeo::placing {
namespace {

// Back to the start of the line, and the line cleared.
constexpr std::string_view kErase = "\r\x1b[K";

// Whether a progress line may be on the screen, for the signal handler: set
// before the line is written, so that one cut short by a signal is erased
// too, and cleared only once its erasure is written.
volatile std::sig_atomic_t lineDrawn = 0;

constexpr std::array<int, 2> kEndingSignals = {SIGINT, SIGTERM};
std::array<struct sigaction, kEndingSignals.size()> actionsBefore{};
std::array<bool, kEndingSignals.size()> handled{};

// A signal that ends the program would leave the progress line on the
// screen, under the shell's next prompt.  Erases it, then ends the program
// by the same signal, so that its caller still sees what ended it.  Only
// async-signal-safe calls.
extern "C" void eraseAndEnd(int signal) {
  if (lineDrawn != 0) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kErase.data(), kErase.size());
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  // Blocked while its handler runs: it ends the program as the handler
  // returns.
  raise(signal);
}

void handleEndingSignals() {
  struct sigaction erasing {};
  erasing.sa_handler = eraseAndEnd;
  sigemptyset(&erasing.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &actionsBefore[i]);
    // A signal ignored by whoever started the program (nohup, a background
    // job of a script) stays ignored.
    handled[i] = actionsBefore[i].sa_handler != SIG_IGN;
    if (handled[i]) sigaction(kEndingSignals[i], &erasing, nullptr);
  }
}

void restoreEndingSignals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (handled[i]) sigaction(kEndingSignals[i], &actionsBefore[i], nullptr);
    handled[i] = false;
  }
}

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

// The parts that are not empty, with ", " between them.
std::string listed(std::initializer_list<std::string_view> parts) {
  std::string list;
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    if (!list.empty()) list += ", ";
    list += part;
  }
  return list;
}

// The columns of the terminal on standard error; 80 when it does not say.
std::size_t terminalColumns() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

std::string shownOnTerminal(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

std::string fitProgressLine(std::string_view head, std::string_view name,
                            const ProgressFigures& figures, std::size_t columns) {
  const std::size_t room = columns > 0 ? columns - 1 : 0;
  constexpr std::string_view kEllipsis = "\u2026";
  constexpr std::size_t kLeastOfTheName = 12;
  // The line with the name whole, or with its last `least` characters or
  // more after an ellipsis; empty when neither fits.
  const auto named = [&](std::string_view shown, std::size_t least) {
    std::string line = std::string(head) + std::string(name) + " " + std::string(shown);
    if (columnsOf(line) <= room) return line;
    const std::size_t fixed = columnsOf(head) + columnsOf(kEllipsis) + 1 + columnsOf(shown);
    if (room < fixed + least) return std::string();
    return std::string(head) + std::string(kEllipsis) +
           std::string(lastColumns(name, room - fixed)) + " " + std::string(shown);
  };
  const std::string kept = listed({figures.share, figures.count});
  const std::string withLeft = listed({figures.share, figures.count, figures.left});
  for (const std::string& line :
       {named(listed({figures.share, figures.count, figures.left, figures.rate}), kLeastOfTheName),
        named(withLeft, 1),
        std::string(head) + withLeft,
        std::string(head) + kept}) {
    if (!line.empty() && columnsOf(line) <= room) return line;
  }
  return std::string(firstColumns(std::string(head) + kept, room));
}

std::string runSummary(std::uint64_t found, std::uint64_t notFound, std::uint64_t invalid,
                       double seconds) {
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  return grouped(found + notFound + invalid) + " numbers placed: " + grouped(found) + " found, " +
         grouped(notFound) + " not-found, " + grouped(invalid) + " invalid, in " + time;
}

std::string fitSummary(std::string_view text, std::size_t columns) {
  // Like the progress line, a column short of the terminal: on a terminal
  // that wraps as soon as its last column is written, a full line and its
  // line end would leave a blank row.
  const std::size_t room = columns > 0 ? columns - 1 : 0;
  constexpr std::string_view kIndent = "  ";
  std::string lines;
  std::size_t lineColumns = 0;
  while (!text.empty()) {
    // The next piece runs to a separator's punctuation; its blank goes.
    std::size_t end = std::min(text.find(", "), text.find(": "));
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t pieceColumns = columnsOf(piece);
    if (lines.empty()) {
      lines = piece;
      lineColumns = pieceColumns;
    } else if (lineColumns + 1 + pieceColumns <= room) {
      (lines += ' ') += piece;
      lineColumns += 1 + pieceColumns;
    } else {
      ((lines += '\n') += kIndent) += piece;
      lineColumns = kIndent.size() + pieceColumns;
    }
  }
  return lines;
}

Progress::Progress(bool wanted) : wanted_(wanted && isatty(STDERR_FILENO) == 1) {
  if (wanted_) handleEndingSignals();
}

Progress::~Progress() {
  erase();
  if (wanted_) restoreEndingSignals();
}

void Progress::startFile(int descriptor, const std::string& name) {
  struct stat status {};
  shown_ =
      wanted_ && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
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
  ProgressFigures figures;
  figures.share = std::to_string(read_ * 100 / size_) + "%";
  figures.count = grouped(numbers) + " numbers";
  if (read_ < size_) {
    const double left =
        fileSeconds * static_cast<double>(size_ - read_) / static_cast<double>(read_);
    figures.left = duration(static_cast<std::uint64_t>(left + 0.5)) + " left";
  }
  if (seconds >= 0.1) {
    figures.rate = grouped(static_cast<std::uint64_t>(numbers / seconds)) + " a second";
  }
  const std::string line = std::string(kErase) +
                           fitProgressLine(programName() + ": ", name_, figures, terminalColumns());
  lineDrawn = 1;
  if (writeAll(STDERR_FILENO, std::span<const char>(line.data(), line.size())) != 0) {
    lineDrawn = 0;
  }
}

void Progress::erase() {
  if (lineDrawn == 0) return;
  writeAll(STDERR_FILENO, std::span<const char>(kErase.data(), kErase.size()));
  lineDrawn = 0;
}

void Progress::finish(std::uint64_t found, std::uint64_t notFound, std::uint64_t invalid) {
  erase();
  if (!wanted_) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  // Written whole at once, like a report, so that nothing else sharing
  // standard error comes between its lines.
  const std::string lines =
      fitSummary(programName() + ": " + runSummary(found, notFound, invalid, seconds),
                 terminalColumns()) +
      "\n";
  writeAll(STDERR_FILENO, std::span<const char>(lines.data(), lines.size()));
}

}  // namespace telgeo::placing
