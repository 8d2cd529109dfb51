#include "tools/tables/strict_csv_reader.h"

#include <csv.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace telgeo::placing {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Blanks are part of a field (RFC 4180), so libcsv must not trim them.
int noSpaceIsTrimmed(unsigned char) { return 0; }

// libcsv cannot tell where in its input a row starts, and by itself ends a
// row at a carriage return as well as at a line feed.  So it is given one
// line at a time, a CR LF line end already cut down to its LF, and only a
// line feed ends a row: counting the lines handed over then gives each
// row's line, and a carriage return anywhere else stays in its field, where
// the table refuses it as a control character at the line that holds it.
int endsRow(unsigned char c) { return c == '\n'; }

}  // namespace

// libcsv hands over each field of a row, then the row's end, where the
// record goes to its reader.
struct StrictCsvReader::State {
  State(std::size_t kept, OnRecord take)
      : fieldsKept(kept), fieldEnds(kept), onRecord(std::move(take)) {
    startParser();
  }
  ~State() { csv_free(&parser); }

  void startParser() {
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_space_func(&parser, noSpaceIsTrimmed);
    csv_set_term_func(&parser, endsRow);
  }

  // One physical line, its line feed included when it has one.
  void takeLine(std::string_view line) {
    ++lineNumber;
    if (lineNumber == 1 && line.starts_with(kByteOrderMark)) {
      line.remove_prefix(kByteOrderMark.size());
    }
    const bool endsWithLineFeed = line.ends_with('\n');
    std::string_view content = line.substr(0, line.size() - (endsWithLineFeed ? 1 : 0));
    const bool endsWithReturn = content.ends_with('\r');
    if (endsWithReturn) content.remove_suffix(1);
    if (rowLine == 0 && !content.empty()) rowLine = lineNumber;
    if (!endsWithReturn) {
      parse(line);  // with its line feed, if it has one: a call for each line
      return;
    }
    if (parse(content) && endsWithLineFeed) parse("\n");
  }

  bool parse(std::string_view bytes) {
    const std::size_t taken =
        csv_parse(&parser, bytes.data(), bytes.size(), onField, onRowEnd, this);
    rethrowFromCallback();
    if (taken == bytes.size()) return true;
    if (csv_error(&parser) != CSV_EPARSE) throw std::bad_alloc();
    // The rest of the line is skipped; the next line starts afresh.
    unparsable("a quote inside an unquoted field, or text after a closing quote");
    csv_free(&parser);
    startParser();
    return false;
  }

  // No exception may pass through libcsv's C frames: one thrown in a
  // callback (by the record's reader, or running out of memory) is kept, the
  // callbacks do nothing more, and it is thrown again once libcsv has
  // returned.
  template <typename Body>
  static void inCallback(void* self, Body&& body) {
    auto& state = *static_cast<State*>(self);
    if (state.callbackFailure) return;
    try {
      body(state);
    } catch (...) {
      state.callbackFailure = std::current_exception();
    }
  }

  void rethrowFromCallback() {
    if (callbackFailure) std::rethrow_exception(std::exchange(callbackFailure, nullptr));
  }

  // Fields past those kept are only counted.
  static void onField(void* bytes, std::size_t length, void* self) {
    inCallback(self, [bytes, length](State& state) {
      if (state.fieldCount < state.fieldsKept) {
        // An empty field may come without a buffer.
        if (length > 0) state.rowFields.append(static_cast<const char*>(bytes), length);
        state.fieldEnds[state.fieldCount] = state.rowFields.size();
        state.rowFields += '\0';
      }
      ++state.fieldCount;
    });
  }

  static void onRowEnd(int, void* self) {
    inCallback(self, [](State& state) {
      StrictCsvRecord record;
      record.line = state.rowLine;
      record.fieldCount = state.fieldCount;
      record.text = state.rowFields;
      record.ends = std::span(state.fieldEnds).first(std::min(state.fieldCount, state.fieldsKept));
      state.onRecord(record);
      state.startRow();
    });
  }

  void startRow() {
    rowFields.clear();
    fieldCount = 0;
    rowLine = 0;
  }

  void unparsable(std::string_view fault) {
    StrictCsvRecord record;
    record.line = rowLine;
    record.fault = fault;
    onRecord(record);
    startRow();
  }

  void finish() {
    if (!partialLine.empty()) takeLine(partialLine);
    const int unterminated = csv_fini(&parser, onField, onRowEnd, this);
    rethrowFromCallback();
    if (unterminated != 0) {
      unparsable("unterminated quote: the field runs to the end of the table");
    }
  }

  const std::size_t fieldsKept;
  csv_parser parser{};
  std::exception_ptr callbackFailure;
  std::string partialLine;  // the start of a line whose end is yet to come
  std::size_t lineNumber = 0;
  std::size_t rowLine = 0;  // where the row being parsed starts; 0: none is
  // The row's kept fields end to end, each followed by a NUL.
  std::string rowFields;
  std::vector<std::size_t> fieldEnds;
  std::size_t fieldCount = 0;
  OnRecord onRecord;
};

StrictCsvReader::StrictCsvReader(std::size_t fieldsKept, OnRecord onRecord)
    : state_(std::make_unique<State>(fieldsKept, std::move(onRecord))) {}

StrictCsvReader::~StrictCsvReader() = default;

void StrictCsvReader::feed(std::string_view bytes) {
  State& state = *state_;
  for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
    std::string_view line = bytes.substr(0, end + 1);
    bytes.remove_prefix(end + 1);
    if (!state.partialLine.empty()) {
      state.partialLine += line;
      line = state.partialLine;
    }
    state.takeLine(line);
    state.partialLine.clear();
  }
  state.partialLine += bytes;
}

void StrictCsvReader::finish() { state_->finish(); }

}  // namespace telgeo::placing
