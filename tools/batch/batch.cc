#include "tools/batch/batch.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include "runtime/write_all.h"
#include "tools/batch/answer_fields.h"
#include "tools/batch/table_rows.h"
#include "tools/placing/file_descriptor.h"
#include "tools/placing/placer.h"
#include "tools/program/installed_pair.h"
#include "tools/program/options.h"
#include "tools/program/report.h"
#include "tools/program/text_output.h"
#include "tools/tables/answer_table.h"

namespace telgeo::tools {
namespace {

constexpr std::size_t kChunk = 1 << 16;  // written at once
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Back to the start of the line, and the line cleared.
constexpr std::string_view kErase = "\r\x1b[K";

bool holdsAnswerTable(const std::string& directory) {
  return access(pathIn(directory, kAnswerTableName).c_str(), F_OK) == 0;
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

// A file name as the terminal may show it: a control character could move
// the cursor or change the terminal's state, so each is shown as '?'.
std::string shownOnTerminal(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

// One line on standard error while a regular file is read, redrawn at most
// ten times a second, never wider than the terminal, and erased at the end;
// then, on a terminal, a summary of the whole run.
class Progress {
 public:
  explicit Progress(bool wanted) : wanted_(wanted && isatty(STDERR_FILENO) == 1) {}
  ~Progress() { erase(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void startFile(int descriptor, const std::string& name) {
    struct stat status {};
    shown_ = wanted_ && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
             status.st_size > 0;
    name_ = shownOnTerminal(name);
    size_ = shown_ ? static_cast<std::uint64_t>(status.st_size) : 0;
    read_ = 0;
    fileStarted_ = Clock::now();
    lastDrawn_.reset();
  }

  void advance(std::size_t bytes, std::uint64_t numbers) {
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
    const std::string line = std::string(kErase) + fitted(programName() + ": ", figures);
    drawn_ = writeAll(STDERR_FILENO, std::span<const char>(line.data(), line.size())) == 0;
  }

  void erase() {
    if (!drawn_) return;
    writeAll(STDERR_FILENO, std::span<const char>(kErase.data(), kErase.size()));
    drawn_ = false;
  }

  // Erases the line and says what the run placed.
  void finish(const Tally& tally) {
    erase();
    if (!wanted_) return;
    const double seconds =
        std::chrono::duration<double>(Clock::now() - started_).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    report(grouped(tally.numbers()) + " numbers placed: " + grouped(tally.found) + " found, " +
           grouped(tally.notFound) + " not-found, " + grouped(tally.invalid) + " invalid, in " +
           time);
  }

 private:
  using Clock = std::chrono::steady_clock;

  // "HEAD NAME FIGURES" in fewer columns than the terminal has, so that it
  // never wraps: a wrapped line would leave its first rows behind when it is
  // erased.  The name gives way from its start, down to its last few
  // characters; then the figures past the share and the count; then the rest
  // of the name; at the very last the line is cut.
  std::string fitted(const std::string& head, const std::vector<std::string>& figures) const {
    winsize size{};
    const std::size_t columns =
        ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    const std::size_t room = columns - 1;
    constexpr std::string_view kEllipsis = "\u2026";
    constexpr std::size_t kLeastOfTheName = 12;
    // The share and the count always stay.
    constexpr std::size_t kFiguresKept = 2;
    for (std::size_t kept = figures.size(); kept >= kFiguresKept; --kept) {
      std::string shown;
      for (std::size_t i = 0; i < kept; ++i) shown += (i > 0 ? ", " : "") + figures[i];
      const std::string whole = head + name_ + " " + shown;
      if (columnsOf(whole) <= room) return whole;
      const std::size_t fixed = columnsOf(head) + columnsOf(kEllipsis) + 1 + columnsOf(shown);
      const std::size_t nameRoom = room > fixed ? room - fixed : 0;
      if (nameRoom >= kLeastOfTheName || (kept == kFiguresKept && nameRoom > 0)) {
        return head + std::string(kEllipsis) + std::string(lastColumns(name_, nameRoom)) + " " +
               shown;
      }
    }
    return std::string(firstColumns(head + figures[0] + ", " + figures[1], room));
  }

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

// Standard output, written a large piece at a time.  A reader that has gone
// away (`| head`) ends the run quietly: it asked for no more.
class Output {
 public:
  explicit Output(Progress& progress)
      : progress_(progress), toTerminal_(isatty(STDOUT_FILENO) == 1) {}

  std::string& buffer() { return buffer_; }

  void flushWhenFull() {
    if (buffer_.size() >= kChunk) flush();
  }

  void flush() {
    send(buffer_);
    buffer_.clear();
  }

 private:
  void send(std::string_view bytes) {
    // Rows written to the terminal that shows the progress line go below it,
    // not into it; it is drawn afresh later.
    if (toTerminal_) progress_.erase();
    const int error = writeAll(STDOUT_FILENO, std::span<const char>(bytes.data(), bytes.size()));
    if (error == EPIPE) fail("", kExitSuccess);
    if (error != 0) fail(describeSystemError("standard output", error));
  }

  Progress& progress_;
  bool toTerminal_;
  std::string buffer_;
};

// Where the line at the start of `bytes` ends: its first CR or LF.
std::size_t lineEndIn(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\n' || bytes[at] == '\r') return at;
  }
  return std::string_view::npos;
}

// How many bytes the line end at `at` takes: two for CR LF, else one.
std::size_t lineEndLength(std::string_view bytes, std::size_t at) {
  return bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
}

// One number a line; LF, CR LF and a lone CR each end a line.
class LineReader {
 public:
  LineReader(const AnswerFields& fields, RowFormat format, Output& output)
      : fields_(fields), json_(format == RowFormat::kJson), output_(output) {}

  void feed(std::string_view bytes) {
    // The LF of a CR LF that the last piece ended inside.
    if (lfMayFollow_ && bytes.starts_with('\n')) bytes.remove_prefix(1);
    lfMayFollow_ = false;
    if (bytes.empty()) return;
    if (!pending_.empty()) {
      const std::size_t end = lineEndIn(bytes);
      if (end == std::string_view::npos) {
        pending_ += bytes;
        return;
      }
      pending_ += bytes.substr(0, end);
      place(pending_);
      pending_.clear();
      const std::size_t endLength = lineEndLength(bytes, end);
      lfMayFollow_ = end + endLength == bytes.size() && bytes[end] == '\r';
      bytes.remove_prefix(end + endLength);
    }
    const std::size_t lastEnd = bytes.find_last_of("\r\n");
    if (lastEnd == std::string_view::npos) {
      pending_ += bytes;
      return;
    }
    placeEach(bytes.substr(0, lastEnd + 1));
    output_.flushWhenFull();
    if (lastEnd + 1 == bytes.size() && bytes[lastEnd] == '\r') lfMayFollow_ = true;
    pending_ += bytes.substr(lastEnd + 1);
  }

  // A last line without a line end is a line too.  Ends the file.
  void finish() {
    if (!pending_.empty()) place(pending_);
    pending_.clear();
    lfMayFollow_ = false;
    output_.flushWhenFull();
  }

  const Tally& tally() const { return tally_; }

 private:
  // Whole lines, each with its line end.
  void placeEach(std::string_view lines) {
    // Most files hold no carriage return at all; then each line end is a
    // line feed, which memchr finds faster than a byte-by-byte test for two.
    if (lines.find('\r') == std::string_view::npos) {
      while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        place(lines.substr(0, end));
        lines.remove_prefix(end + 1);
      }
      return;
    }
    while (!lines.empty()) {
      const std::size_t end = lineEndIn(lines);
      place(lines.substr(0, end));
      lines.remove_prefix(end + lineEndLength(lines, end));
    }
  }

  void place(std::string_view line) {
    std::string& out = output_.buffer();
    if (json_) out += '{';
    fields_.append(line, out, tally_);
    out += json_ ? "}\n" : "\n";
  }

  const AnswerFields& fields_;
  bool json_;
  Output& output_;
  std::string pending_;
  bool lfMayFollow_ = false;
  Tally tally_;
};

// Drops a byte order mark at the start of a file, which may come over more
// than one read from a pipe.
class ByteOrderMarkFilter {
 public:
  void startFile() {
    atStart_ = true;
    held_.clear();
  }

  // What of `bytes` to read on: empty while a mark may still be coming.
  std::string_view take(std::string_view bytes) {
    if (!atStart_) return bytes;
    if (held_.empty() && bytes.size() >= kByteOrderMark.size()) {
      atStart_ = false;
      if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
      return bytes;
    }
    held_ += bytes;
    if (held_.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(held_)) return {};
    atStart_ = false;
    std::string_view held = held_;
    if (held.starts_with(kByteOrderMark)) held.remove_prefix(kByteOrderMark.size());
    return held;
  }

  // At the end of the file: what was held for a mark that never came whole.
  std::string_view rest() {
    if (!atStart_) return {};
    atStart_ = false;
    return held_;
  }

 private:
  bool atStart_ = true;
  std::string held_;
};

}  // namespace

std::string dataDirectory() {
  if (holdsAnswerTable(".")) return ".";
  const std::string programDirectory = executableDirectory();
  if (!programDirectory.empty() && holdsAnswerTable(programDirectory)) return programDirectory;
  return installedPairDirectory();
}

int runBatch(const BatchOptions& options) {
  const Placer placer = loadPlacer(
      options.table.value_or(pathIn(options.directory.value_or(dataDirectory()), kAnswerTableName)));
  const RowFormat format = options.json ? RowFormat::kJson : RowFormat::kCsv;
  // A closed pipe is a failed write that ends the run quietly, not a signal.
  std::signal(SIGPIPE, SIG_IGN);

  Progress progress(!options.quiet);
  // A message goes on a line of its own, not after the progress line.
  const auto say = [&progress](const std::string& message) {
    progress.erase();
    report(message);
  };
  std::optional<TableRows> tables;
  if (!options.columns.empty()) {
    tables.emplace(placer,
                   TableRowsOptions{options.columns, options.fields, format, !options.noHeader},
                   say);
  }
  std::vector<NamedField> lineFields;
  for (const Field field : options.fields) lineFields.push_back({field, std::string(nameOf(field))});
  std::optional<AnswerFields> lineAnswers;
  if (!tables) lineAnswers.emplace(placer, format, lineFields, true);

  Output output(progress);
  if (!tables && !options.json) {
    for (const NamedField& named : lineFields) {
      output.buffer() += (&named == lineFields.data() ? "" : ",") + named.name;
    }
    output.buffer() += '\n';
  }
  std::optional<LineReader> lines;
  if (lineAnswers) lines.emplace(*lineAnswers, format, output);

  std::vector<std::string> files = options.files;
  if (files.empty()) files.emplace_back(kStandardInput);
  int status = kExitSuccess;
  ByteOrderMarkFilter byteOrderMark;
  const auto feed = [&](std::string_view bytes) {
    if (bytes.empty()) return;
    if (tables) {
      tables->feed(bytes, output.buffer());
      output.flushWhenFull();
    } else {
      lines->feed(bytes);
    }
  };
  const auto numbers = [&] { return (tables ? tables->tally() : lines->tally()).numbers(); };
  for (const std::string& name : files) {
    const bool standardInput = name == kStandardInput;
    const std::string shownName = standardInput ? "standard input" : name;
    FileDescriptor opened;
    if (!standardInput) {
      try {
        opened = openForReading(name);
      } catch (const Failure& failure) {
        say(failure.what());  // skipped; the other files are still placed
        status = kExitFailure;
        continue;
      }
    }
    const int descriptor = standardInput ? STDIN_FILENO : opened.get();
    progress.startFile(descriptor, shownName);
    if (tables) tables->startFile(shownName);
    byteOrderMark.startFile();
    const int error = readPieces(descriptor, [&](std::string_view piece) {
      feed(byteOrderMark.take(piece));
      progress.advance(piece.size(), numbers());
    });
    if (error != 0) {
      say(describeSystemError(shownName, error));  // its rows so far stay
      status = kExitFailure;
    }
    feed(byteOrderMark.rest());
    if (tables) {
      tables->finishFile(output.buffer());
      output.flushWhenFull();
    } else {
      lines->finish();
    }
  }
  output.flush();
  if (tables && tables->reports() > 0) status = kExitFailure;
  progress.finish(tables ? tables->tally() : lines->tally());
  return status;
}

}  // namespace telgeo::tools
