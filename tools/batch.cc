#include "tools/batch.h"

#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>

#include "lookup/data_format.h"
#include "runtime/write_all.h"
#include "tools/file_descriptor.h"
#include "tools/installed_pair.h"
#include "tools/pair_table.h"
#include "tools/phone_number.h"
#include "tools/report.h"
#include "tools/text_output.h"

namespace telgeo::tools {
namespace {

constexpr std::size_t kChunk = 1 << 16;  // written at once
constexpr std::size_t kReadChunk = 1 << 20;
constexpr std::string_view kStandardInput = "-";
constexpr std::string_view kOutputColumns = "place,code,status";

bool holdsIndex(const std::string& directory) {
  return access(pathIn(directory, format::kIndexFileName).c_str(), F_OK) == 0;
}

// What follows a number in its row, for every outcome, made once: a found
// location's row ending is the same for every number it answers.  The endings
// lie end to end in one string, so that a list touches little memory.
class Answers {
 public:
  Answers(const PairTable& table, bool json)
      : table_(table),
        notFound_(json ? R"(,"place":null,"code":null,"status":"not-found"})" "\n"
                       : ",,,not-found\n"),
        invalid_(json ? R"(,"place":null,"code":null,"status":"invalid"})" "\n"
                      : ",,,invalid\n") {
    for (const LocationText& location : table.locations()) {
      foundStart_.push_back(endings_.size());
      if (json) {
        endings_ += ",\"place\":";
        appendJsonString(endings_, placeOf(location));
        endings_ += ",\"code\":";
        appendJsonString(endings_, codeOf(location));
        endings_ += ",\"status\":\"found\"}\n";
      } else {
        appendCsvPlaceAndCode(endings_, location);
        endings_ += ",found\n";
      }
    }
    foundStart_.push_back(endings_.size());
  }

  std::string_view endingFor(std::string_view number) const {
    const std::uint32_t key = keyOfWrittenNumber(number);
    if (key == kNotANumber) return invalid_;
    const std::uint16_t location = table_.locationOf(key);
    if (location == PairTable::kNotFiled) return notFound_;
    return std::string_view(endings_).substr(foundStart_[location],
                                             foundStart_[location + 1] - foundStart_[location]);
  }

 private:
  const PairTable& table_;
  std::string endings_;
  std::vector<std::size_t> foundStart_;  // where each location's ending starts, then the end
  std::string_view notFound_;
  std::string_view invalid_;
};

// One line on standard error while a regular file is read, redrawn at most
// ten times a second and erased at the end.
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
    name_ = name;
    size_ = shown_ ? static_cast<std::uint64_t>(status.st_size) : 0;
    read_ = 0;
    lastDrawn_.reset();
  }

  void advance(std::size_t bytes, std::uint64_t numbers) {
    read_ += bytes;
    if (!shown_) return;
    const auto now = Clock::now();
    if (lastDrawn_ && now - *lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    std::string line = "\r\x1b[K" + programName() + ": " + name_ + " " +
                       std::to_string(read_ * 100 / size_) + "%, " +
                       std::to_string(numbers) + " numbers";
    if (seconds >= 0.1) {
      line += ", " + std::to_string(static_cast<std::uint64_t>(numbers / seconds)) + " a second";
    }
    drawn_ = writeAll(STDERR_FILENO, std::span<const char>(line.data(), line.size())) == 0;
  }

  void erase() {
    if (!drawn_) return;
    constexpr std::string_view kErase = "\r\x1b[K";
    writeAll(STDERR_FILENO, std::span<const char>(kErase.data(), kErase.size()));
    drawn_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool wanted_;
  bool shown_ = false;
  bool drawn_ = false;
  std::string name_;
  std::uint64_t size_ = 0;
  std::uint64_t read_ = 0;
  Clock::time_point started_ = Clock::now();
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

  // Rows made elsewhere, after those the buffer holds.
  void write(std::string_view rows) {
    flush();
    send(rows);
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

// One number a line.  Placing numbers is most of a long list's time, so a
// large piece of whole lines is placed as two halves at once, the first on a
// second thread, and written in order.
class LineReader {
 public:
  LineReader(const Answers& answers, bool json, Output& output)
      : answers_(answers), json_(json), output_(output) {}

  void feed(std::string_view bytes) {
    if (!pending_.empty()) {
      const std::size_t end = bytes.find('\n');
      if (end == std::string_view::npos) {
        pending_ += bytes;
        return;
      }
      pending_ += bytes.substr(0, end);
      place(pending_, output_.buffer());
      ++numbers_;
      pending_.clear();
      bytes.remove_prefix(end + 1);
    }
    const std::size_t lastEnd = bytes.rfind('\n');
    if (lastEnd == std::string_view::npos) {
      pending_ += bytes;
      return;
    }
    placeLines(bytes.substr(0, lastEnd + 1));
    pending_ += bytes.substr(lastEnd + 1);
  }

  // A last line without a line end is a line too.
  void finish() {
    if (!pending_.empty()) {
      place(pending_, output_.buffer());
      ++numbers_;
    }
    pending_.clear();
    output_.flushWhenFull();
  }

  std::uint64_t numbers() const { return numbers_; }

 private:
  // Below this a second thread costs more than it saves.
  static constexpr std::size_t kLinesWorthAThread = 1 << 18;

  // Whole lines, each with its line end.
  void placeLines(std::string_view lines) {
    if (lines.size() < kLinesWorthAThread) {
      numbers_ += placeEach(lines, output_.buffer());
      output_.flushWhenFull();
      return;
    }
    const std::size_t middle = lines.find('\n', lines.size() / 2) + 1;
    // Each half's rows go to a buffer of its own, which the thread placing
    // them holds alone: rows written side by side into neighbouring strings
    // would have the two processors take turns at one cache line.  The
    // buffers are kept from piece to piece, as fresh ones of this size would
    // each be new memory to fault in.
    auto first = std::async(std::launch::async | std::launch::deferred,
                            [this, half = lines.substr(0, middle),
                             rows = std::move(firstRows_)]() mutable {
                              rows.clear();
                              const std::uint64_t placed = placeEach(half, rows);
                              return std::pair{placed, std::move(rows)};
                            });
    secondRows_.clear();
    const std::uint64_t second = placeEach(lines.substr(middle), secondRows_);
    auto [placed, rows] = first.get();
    firstRows_ = std::move(rows);
    numbers_ += placed + second;
    output_.write(firstRows_);
    output_.write(secondRows_);
  }

  std::uint64_t placeEach(std::string_view lines, std::string& out) const {
    std::uint64_t placed = 0;
    for (std::size_t end; (end = lines.find('\n')) != std::string_view::npos; ++placed) {
      place(lines.substr(0, end), out);
      lines.remove_prefix(end + 1);
    }
    return placed;
  }

  void place(std::string_view line, std::string& out) const {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (json_) {
      out += "{\"number\":";
      appendJsonString(out, line);
    } else {
      appendCsvField(out, line);
    }
    out += answers_.endingFor(line);
  }

  const Answers& answers_;
  bool json_;
  Output& output_;
  std::string pending_;
  std::string firstRows_;
  std::string secondRows_;
  std::uint64_t numbers_ = 0;
};

// A CSV table with a header row, the numbers in one column.  Each file has
// its header; the output's header comes from the first.
class ColumnReader {
 public:
  ColumnReader(const Answers& answers, const BatchOptions& options, Output& output)
      : answers_(answers), column_(*options.column), json_(options.json), output_(output) {
    if (csv_init(&parser_, 0) != 0) throw std::bad_alloc();
    // Blanks are part of a field.
    csv_set_space_func(&parser_, [](unsigned char) { return 0; });
  }
  ~ColumnReader() { csv_free(&parser_); }
  ColumnReader(const ColumnReader&) = delete;
  ColumnReader& operator=(const ColumnReader&) = delete;

  // Starts a file: its first record is its header.
  void startFile(const std::string& name) {
    fileName_ = name;
    header_.clear();
    headerRead_ = false;
    skipping_ = false;
  }

  void feed(std::string_view bytes) {
    if (csv_parse(&parser_, bytes.data(), bytes.size(), onField, onRecord, this) != bytes.size()) {
      throw std::bad_alloc();  // the lenient parser fails only for memory
    }
  }

  // Ends a file; false when its header lacks the column.
  bool finish() {
    csv_fini(&parser_, onField, onRecord, this);
    return !skipping_;
  }

  std::uint64_t numbers() const { return numbers_; }

 private:
  static void onField(void* bytes, std::size_t length, void* self) {
    auto& reader = *static_cast<ColumnReader*>(self);
    reader.fields_.emplace_back(bytes != nullptr ? static_cast<const char*>(bytes) : "", length);
  }

  static void onRecord(int, void* self) {
    auto& reader = *static_cast<ColumnReader*>(self);
    reader.takeRecord();
    reader.fields_.clear();
  }

  void takeRecord() {
    if (skipping_) return;
    if (!headerRead_) {
      headerRead_ = true;
      header_ = fields_;
      columnIndex_ = findColumn();
      if (columnIndex_ == kNoColumn) {
        const std::string what = "no column " + column_ + " in the header";
        // Before the first output the whole run stops; later, the file is skipped.
        if (!headerWritten_) fail(fileName_ + ": " + what, kExitUsage);
        report(fileName_ + ": " + what + "; file skipped");
        skipping_ = true;
        return;
      }
      if (!headerWritten_ && !json_) writeHeader();
      headerWritten_ = true;
      return;
    }
    std::string& out = output_.buffer();
    const std::string_view number =
        columnIndex_ < fields_.size() ? std::string_view(fields_[columnIndex_]) : "";
    if (json_) {
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        out += i == 0 ? '{' : ',';
        appendJsonString(out, i < header_.size() ? header_[i] : std::to_string(i + 1));
        out += ':';
        appendJsonString(out, fields_[i]);
      }
      if (fields_.empty()) out += '{';
      const std::string_view ending = answers_.endingFor(number);
      // A record without fields has no member before the place.
      out.append(fields_.empty() ? ending.substr(1) : ending);
    } else {
      for (const std::string& field : fields_) {
        appendCsvField(out, field);
        out += ',';
      }
      if (!fields_.empty()) out.pop_back();
      out += answers_.endingFor(number);
    }
    ++numbers_;
    output_.flushWhenFull();
  }

  void writeHeader() {
    std::string& out = output_.buffer();
    for (const std::string& name : header_) {
      appendCsvField(out, name);
      out += ',';
    }
    out += kOutputColumns;
    out += '\n';
  }

  // The column whose header is `column_`, else the column that number names.
  static constexpr std::size_t kNoColumn = SIZE_MAX;
  std::size_t findColumn() const {
    for (std::size_t i = 0; i < header_.size(); ++i) {
      if (header_[i] == column_) return i;
    }
    std::size_t number = 0;
    if (column_.empty() || column_.size() > 9) return kNoColumn;
    for (char c : column_) {
      if (c < '0' || c > '9') return kNoColumn;
      number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return number >= 1 && number <= header_.size() ? number - 1 : kNoColumn;
  }

  const Answers& answers_;
  std::string column_;
  bool json_;
  Output& output_;
  csv_parser parser_{};
  std::string fileName_;
  std::vector<std::string> header_;
  std::vector<std::string> fields_;
  bool headerRead_ = false;
  bool headerWritten_ = false;
  bool skipping_ = false;
  std::size_t columnIndex_ = kNoColumn;
  std::uint64_t numbers_ = 0;
};

}  // namespace

std::string pairDirectory() {
  if (holdsIndex(".")) return ".";
  const std::string programDirectory = executableDirectory();
  if (!programDirectory.empty() && holdsIndex(programDirectory)) return programDirectory;
  return installedPairDirectory();
}

int runBatch(const BatchOptions& options) {
  const PairTable table = PairTable::load(options.directory.value_or(pairDirectory()));
  const Answers answers(table, options.json);
  // A closed pipe is a failed write that ends the run quietly, not a signal.
  std::signal(SIGPIPE, SIG_IGN);

  Progress progress(!options.quiet);
  Output output(progress);
  if (!options.column && !options.json) {
    output.buffer() = "number,";
    output.buffer() += kOutputColumns;
    output.buffer() += '\n';
  }
  LineReader lines(answers, options.json, output);
  std::optional<ColumnReader> tables;
  if (options.column) tables.emplace(answers, options, output);

  std::vector<std::string> files = options.files;
  if (files.empty()) files.emplace_back(kStandardInput);
  int status = kExitSuccess;
  std::string chunk(kReadChunk, '\0');
  for (const std::string& name : files) {
    const bool standardInput = name == kStandardInput;
    FileDescriptor opened;
    if (!standardInput) {
      opened = FileDescriptor(open(name.c_str(), O_RDONLY | O_CLOEXEC));
      if (opened.get() < 0) {
        report(describeSystemError(name, errno));
        status = kExitFailure;
        continue;
      }
    }
    const int descriptor = standardInput ? STDIN_FILENO : opened.get();
    const std::string shownName = standardInput ? "standard input" : name;
    progress.startFile(descriptor, shownName);
    if (tables) tables->startFile(shownName);
    for (;;) {
      const ssize_t got = read(descriptor, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        report(describeSystemError(shownName, errno));
        status = kExitFailure;
        break;
      }
      if (got == 0) break;
      const std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
      if (tables) {
        tables->feed(bytes);
      } else {
        lines.feed(bytes);
      }
      progress.advance(bytes.size(), tables ? tables->numbers() : lines.numbers());
    }
    if (tables) {
      if (!tables->finish()) status = kExitFailure;
    } else {
      lines.finish();
    }
  }
  output.flush();
  progress.erase();
  return status;
}

}  // namespace telgeo::tools
