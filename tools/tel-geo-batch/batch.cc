#include "tools/tel-geo-batch/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "absl/time/clock.h"
#include "runtime/write_all.h"
#include "tools/answers/answer_rows.h"
#include "tools/calling/calling_times.h"
#include "tools/calling/instant.h"
#include "tools/placing/file_descriptor.h"
#include "tools/placing/placer.h"
#include "tools/program/data_directory.h"
#include "tools/program/options.h"
#include "tools/program/progress.h"
#include "tools/program/report.h"
#include "tools/tables/answer_table.h"
#include "tools/tables/calling_tables.h"
#include "tools/tel-geo-batch/input_text.h"
#include "tools/tel-geo-batch/line_rows.h"
#include "tools/tel-geo-batch/row_source.h"
#include "tools/tel-geo-batch/table_rows.h"

namespace telgeo::placing {
namespace {

constexpr std::size_t kChunk = 1 << 16;  // written at once
// A pipe's room when standard output is one: a system's default (64 KiB on
// Linux) makes the writer and its reader take turns every few rows, which
// costs more than placing them; a room of 1 MiB, the most an unprivileged
// process may ask for by default, lets each run on while the other works.
constexpr int kPipeRoom = 1 << 20;
// Input is placed this much at a time, so that the output goes out in
// pieces of about kChunk while the rest is placed.
constexpr std::size_t kSlice = 1 << 14;

// Standard output, written a large piece at a time.  A reader that has gone
// away (`| head`) ends the run quietly: it asked for no more.
class Output {
 public:
  explicit Output(Progress& progress)
      : progress_(progress), toTerminal_(isatty(STDOUT_FILENO) == 1) {
#ifdef F_SETPIPE_SZ
    // Only a help: a pipe that keeps its room works as well, more slowly.
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode)) {
      [[maybe_unused]] const int room = fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeRoom);
    }
#endif
  }

  std::string& buffer() { return buffer_; }

  void flushWhenFull() {
    if (buffer_.size() >= kChunk) flush();
  }

  void flush() {
    if (buffer_.empty()) return;
    send(buffer_);
    buffer_.clear();
  }

 private:
  void send(std::string_view bytes) {
    // Rows written to the terminal that shows the progress line go below it,
    // not into it; it is drawn afresh later.
    if (toTerminal_) progress_.erase();
    const int error = writeAll(STDOUT_FILENO, std::span<const char>(bytes.data(), bytes.size()));
    if (error == EPIPE) exitWith(kExitSuccess, "");
    if (error != 0) exitWith(kExitStopped, describeSystemError("standard output", error));
  }

  Progress& progress_;
  bool toTerminal_;
  std::string buffer_;
};

// Whether reading `descriptor` now would return at once: a file's bytes
// always would, a pipe's or a terminal's only when they have been written.
bool inputWaiting(int descriptor) {
  pollfd input{descriptor, POLLIN, 0};
  return poll(&input, 1, 0) != 0;
}

// What the fields decided at an instant are worked out with in a run: its
// instant, its windows, the zones of ZIP codes when records have them.  A
// bad instant, window or table is a bad command line.
struct CallingRun {
  CallingRun(const Placer& placer, const BatchOptions& options) {
    if (options.atZone) {
      atZone.emplace();
      if (!absl::LoadTimeZone(*options.atZone, &*atZone)) {
        fail("--at-zone " + *options.atZone + ": no such zone in the time-zone database",
             FailureKind::kBadRequest);
      }
    }
    settings.at = absl::Now();
    if (options.at) {
      const InstantReading reading = readInstant(*options.at, atZone ? &*atZone : nullptr);
      if (reading.problem != InstantProblem::kNone) {
        fail("--at " + *options.at + ": " + std::string(describe(reading.problem)),
             FailureKind::kBadRequest);
      }
      settings.at = reading.instant;
    }
    std::vector<WindowRule> rules;
    if (options.windowsTable) {
      // The user's own table, named on the command line: one that cannot be
      // read is a bad command line, as a faulty one is.
      try {
        rules = loadWindowRules(*options.windowsTable);
      } catch (const Failure& failure) {
        fail(failure.what(), FailureKind::kBadRequest);
      }
    }
    if (options.postalColumn) {
      // The ZIP codes' zones are shipped data, as the table of answers is.
      try {
        postalZones = PostalZones::load(pathIn(
            options.directory.value_or(dataDirectory(kPostalZoneTableName)), kPostalZoneTableName));
      } catch (const Failure& failure) {
        exitWith(kExitBadTable, failure.what());
      }
    }
    const bool timeAsked = std::ranges::any_of(
        options.fields, [](Field field) { return sourceOf(field) == FieldSource::kInstant; });
    if (timeAsked || postalZones) {
      times = std::make_unique<CallingTimes>(placer, options.window, std::move(rules));
      settings.times = times.get();
      settings.perRow = options.atColumn.has_value() || postalZones.has_value();
      settings.postalZones = postalZones.has_value();
    }
  }

  std::optional<absl::TimeZone> atZone;
  std::optional<PostalZones> postalZones;
  std::unique_ptr<CallingTimes> times;
  CallingSettings settings;
};

}  // namespace

int runBatch(const BatchOptions& options) {
  const std::string tablePath = options.table.value_or(
      pathIn(options.directory.value_or(dataDirectory(kAnswerTableName)), kAnswerTableName));
  const Placer placer = [&] {
    try {
      return loadPlacer(tablePath);
    } catch (const Failure& failure) {
      exitWith(kExitBadTable, failure.what());
    }
  }();
  const RowFormat format = options.json ? RowFormat::kJson : RowFormat::kCsv;
  const CallingRun calling(placer, options);
  // A closed pipe is a failed write that ends the run quietly, not a signal.
  std::signal(SIGPIPE, SIG_IGN);

  Progress progress(!options.quiet);
  // A message goes on a line of its own, not after the progress line.
  const auto say = [&progress](const std::string& message) {
    progress.erase();
    report(message);
  };
  std::unique_ptr<RowSource> rows;
  if (options.columns.empty()) {
    rows = std::make_unique<LineRows>(
        placer, options.fields, format, options.mostRecordBytes, say, calling.settings);
  } else {
    rows = std::make_unique<TableRows>(
        placer,
        TableRowsOptions{options.columns,
                         options.fields,
                         format,
                         !options.noHeader,
                         options.separator,
                         options.mostRecordBytes,
                         calling.settings,
                         options.atColumn,
                         calling.atZone ? &*calling.atZone : nullptr,
                         options.postalColumn,
                         calling.postalZones ? &*calling.postalZones : nullptr},
        say);
  }
  Output output(progress);
  rows->start(output.buffer());

  std::vector<std::string> files = options.files;
  if (files.empty()) files.emplace_back(kStandardInput);
  bool fileLost = false;
  std::uint64_t fileReports = 0;
  InputText input;
  // A slice at a time, so that the output goes out in pieces while the rest
  // is placed.
  const auto feed = [&](std::string_view text) {
    for (std::size_t at = 0; at < text.size(); at += kSlice) {
      rows->feed(text.substr(at, kSlice), output.buffer());
      output.flushWhenFull();
    }
  };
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
    rows->startFile(shownName);
    input.startFile();
    const int error = readPieces(descriptor, [&](std::string_view piece) {
      feed(input.take(piece));
      progress.advance(piece.size(), rows->tally().numbers());
      // Input that pauses (typed at a terminal, a log still being written)
      // gets its rows then, not when a whole piece of them has gathered.
      if (!inputWaiting(descriptor)) output.flush();
    });
    if (error != 0) {
      say(describeSystemError(shownName, error));  // its rows so far stay
      fileLost = true;
    }
    feed(input.finish());
    if (input.notUtf16CodeUnits() > 0) {
      const std::uint64_t count = input.notUtf16CodeUnits();
      ++fileReports;
      say(shownName + ": " + std::to_string(count) +
          (count == 1 ? " code unit that is not UTF-16, read as U+FFFD"
                      : " code units that are not UTF-16, each read as U+FFFD"));
    }
    rows->finishFile(output.buffer());
    output.flushWhenFull();
  }
  output.flush();
  const Tally& tally = rows->tally();
  progress.finish(tally.found, tally.notFound, tally.invalid);
  if (fileLost || rows->losses() > 0) return kExitInputLost;
  return fileReports + rows->reports() > 0 ? kExitIrregularInput : kExitSuccess;
}

}  // namespace telgeo::placing
