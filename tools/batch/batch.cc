#include "tools/batch/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/write_all.h"
#include "tools/batch/answer_fields.h"
#include "tools/batch/input_text.h"
#include "tools/batch/table_rows.h"
#include "tools/placing/file_descriptor.h"
#include "tools/placing/placer.h"
#include "tools/program/installed_pair.h"
#include "tools/program/options.h"
#include "tools/program/progress.h"
#include "tools/program/report.h"
#include "tools/program/text_output.h"
#include "tools/tables/answer_table.h"

namespace telgeo::tools {
namespace {

constexpr std::size_t kChunk = 1 << 16;  // written at once
// Input is placed this much at a time, so that the output goes out in
// pieces of about kChunk while the rest is placed.
constexpr std::size_t kSlice = 1 << 14;

bool holdsAnswerTable(const std::string& directory) {
  return access(pathIn(directory, kAnswerTableName).c_str(), F_OK) == 0;
}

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
    if (error != 0) fail(describeSystemError("standard output", error), kExitStopped);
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

// One number a line; LF, CR LF and a lone CR each end a line.  A line holds
// at most mostBytes: the rest of a longer one is dropped, so that memory does
// not grow with a line.  NUL bytes are dropped too.  Each is reported.
class LineReader {
 public:
  using Reporter = std::function<void(const std::string&)>;

  LineReader(const AnswerFields& fields, RowFormat format, std::size_t mostBytes, Output& output,
             Reporter report)
      : fields_(fields),
        json_(format == RowFormat::kJson),
        mostBytes_(mostBytes),
        output_(output),
        report_(std::move(report)) {}

  void startFile(const std::string& name) {
    fileName_ = name;
    line_ = 0;
  }

  void feed(std::string_view bytes) {
    // The LF of a CR LF that the last piece ended inside.
    if (lfMayFollow_ && bytes.starts_with('\n')) bytes.remove_prefix(1);
    lfMayFollow_ = false;
    if (bytes.empty()) return;
    const bool mayHoldNul = std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
    if (!pending_.empty()) {
      const std::size_t end = lineEndIn(bytes);
      if (end == std::string_view::npos) {
        hold(bytes);
        return;
      }
      hold(bytes.substr(0, end));
      place(pending_, true);
      pending_.clear();
      const std::size_t endLength = lineEndLength(bytes, end);
      lfMayFollow_ = end + endLength == bytes.size() && bytes[end] == '\r';
      bytes.remove_prefix(end + endLength);
    }
    const std::size_t lastEnd = bytes.find_last_of("\r\n");
    if (lastEnd == std::string_view::npos) {
      hold(bytes);
      return;
    }
    placeEach(bytes.substr(0, lastEnd + 1), mayHoldNul);
    if (lastEnd + 1 == bytes.size() && bytes[lastEnd] == '\r') lfMayFollow_ = true;
    hold(bytes.substr(lastEnd + 1));
  }

  // A last line without a line end is a line too.  Ends the file.
  void finish() {
    if (!pending_.empty()) place(pending_, true);
    pending_.clear();
    lfMayFollow_ = false;
  }

  const Tally& tally() const { return tally_; }
  std::uint64_t reports() const { return reports_; }
  std::uint64_t losses() const { return losses_; }

 private:
  // Whole lines, each with its line end.
  void placeEach(std::string_view lines, bool mayHoldNul) {
    // Most files hold no carriage return at all; then each line end is a
    // line feed, which memchr finds faster than a byte-by-byte test for two.
    if (lines.find('\r') == std::string_view::npos) {
      while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        place(lines.substr(0, end), mayHoldNul);
        lines.remove_prefix(end + 1);
      }
      return;
    }
    while (!lines.empty()) {
      const std::size_t end = lineEndIn(lines);
      place(lines.substr(0, end), mayHoldNul);
      lines.remove_prefix(end + lineEndLength(lines, end));
    }
  }

  // Keeps the start of a line that the next piece may end: one byte past
  // the most, so that place() sees that it was longer.
  void hold(std::string_view bytes) {
    const std::size_t room = mostBytes_ + 1 - std::min(pending_.size(), mostBytes_ + 1);
    pending_ += bytes.substr(0, room);
  }

  void place(std::string_view line, bool mayHoldNul) {
    ++line_;
    std::string withoutNul;
    if (mayHoldNul && line.find('\0') != std::string_view::npos) {
      for (const char c : line) {
        if (c != '\0') withoutNul += c;
      }
      line = withoutNul;
      ++reports_;
      report_(fileName_ + ":" + std::to_string(line_) + ": a NUL byte, dropped");
    }
    if (line.size() > mostBytes_) {
      // Not inside a UTF-8 character.
      std::size_t kept = mostBytes_;
      while (kept > 0 && (static_cast<unsigned char>(line[kept]) & 0xC0) == 0x80) --kept;
      line = line.substr(0, kept);
      ++reports_;
      ++losses_;
      report_(fileName_ + ":" + std::to_string(line_) + ": the line passes " +
              std::to_string(mostBytes_) + " bytes: the rest of it is dropped");
    }
    std::string& out = output_.buffer();
    if (json_) out += '{';
    fields_.append(line, out, tally_);
    out += json_ ? "}\n" : "\n";
    // A piece at a time, so that the reader of the output works while the
    // next piece is placed.
    output_.flushWhenFull();
  }

  const AnswerFields& fields_;
  bool json_;
  std::size_t mostBytes_;
  Output& output_;
  Reporter report_;
  std::string fileName_;
  std::uint64_t line_ = 0;
  std::string pending_;
  bool lfMayFollow_ = false;
  Tally tally_;
  std::uint64_t reports_ = 0;
  std::uint64_t losses_ = 0;
};

}  // namespace

std::string dataDirectory() {
  if (holdsAnswerTable(".")) return ".";
  const std::string programDirectory = executableDirectory();
  if (!programDirectory.empty() && holdsAnswerTable(programDirectory)) return programDirectory;
  return installedPairDirectory();
}

int runBatch(const BatchOptions& options) {
  const std::string tablePath =
      options.table.value_or(pathIn(options.directory.value_or(dataDirectory()), kAnswerTableName));
  const Placer placer = [&] {
    try {
      return loadPlacer(tablePath);
    } catch (const Failure& failure) {
      throw Failure(failure.what(), kExitBadTable);
    }
  }();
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
                   TableRowsOptions{options.columns, options.fields, format, !options.noHeader,
                                    options.separator, options.mostRecordBytes},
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
  if (lineAnswers) lines.emplace(*lineAnswers, format, options.mostRecordBytes, output, say);

  std::vector<std::string> files = options.files;
  if (files.empty()) files.emplace_back(kStandardInput);
  bool fileLost = false;
  std::uint64_t fileReports = 0;
  InputText input;
  const auto feed = [&](std::string_view text) {
    if (!tables) {
      lines->feed(text);
      return;
    }
    for (std::size_t at = 0; at < text.size(); at += kSlice) {
      tables->feed(text.substr(at, kSlice), output.buffer());
      output.flushWhenFull();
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
        fileLost = true;
        continue;
      }
    }
    const int descriptor = standardInput ? STDIN_FILENO : opened.get();
    progress.startFile(descriptor, shownName);
    if (tables) tables->startFile(shownName);
    if (lines) lines->startFile(shownName);
    input.startFile();
    const int error = readPieces(descriptor, [&](std::string_view piece) {
      feed(input.take(piece));
      progress.advance(piece.size(), numbers());
    });
    if (error != 0) {
      say(describeSystemError(shownName, error));  // its rows so far stay
      fileLost = true;
    }
    feed(input.finish());
    if (input.notUtf16CodeUnits() > 0) {
      ++fileReports;
      const std::uint64_t count = input.notUtf16CodeUnits();
      say(shownName + ": " + std::to_string(count) +
          (count == 1 ? " code unit that is not UTF-16, read as U+FFFD"
                      : " code units that are not UTF-16, each read as U+FFFD"));
    }
    if (tables) {
      tables->finishFile(output.buffer());
    } else {
      lines->finish();
    }
    output.flushWhenFull();
  }
  output.flush();
  const Tally& tally = tables ? tables->tally() : lines->tally();
  progress.finish(tally.found, tally.notFound, tally.invalid);
  const std::uint64_t reports = fileReports + (tables ? tables->reports() : lines->reports());
  const std::uint64_t losses = tables ? tables->losses() : lines->losses();
  if (fileLost || losses > 0) return kExitInputLost;
  return reports > 0 ? kExitIrregularInput : kExitSuccess;
}

}  // namespace telgeo::tools
