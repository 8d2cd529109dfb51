#include "tools/batch/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
#include "tools/program/progress.h"
#include "tools/program/report.h"
#include "tools/program/text_output.h"
#include "tools/tables/answer_table.h"

namespace telgeo::tools {
namespace {

constexpr std::size_t kChunk = 1 << 16;  // written at once
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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
  const Tally& tally = tables ? tables->tally() : lines->tally();
  progress.finish(tally.found, tally.notFound, tally.invalid);
  return status;
}

}  // namespace telgeo::tools
