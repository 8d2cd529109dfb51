#include "tools/csv_table.h"

#include <csv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "tools/cp437_text.h"
#include "tools/report.h"

namespace telgeo::tools {
namespace {

constexpr int kColumns = 3;
constexpr std::string_view kColumnNames[kColumns] = {"prefix", "place", "code"};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kReadChunk = 1 << 20;
// More distinct spellings than the data file has room for locations: past
// this many, a table gains nothing from remembering more.
constexpr std::size_t kMostRawFieldsKept = 1 << 17;
// Rows pass from the parser to the checks in batches of this many, and at
// most a few batches wait, so the hand-off costs little and holds little.
constexpr std::size_t kRowsPerBatch = 4096;
constexpr std::size_t kBatchesWaiting = 4;

// Blanks are part of a field (RFC 4180), so libcsv must not trim them.
int noSpaceIsTrimmed(unsigned char) { return 0; }

// Rows end at a line feed only: a CR LF line end reaches the parser as a
// bare LF, and a carriage return anywhere else stays in its field, where it
// is refused as a control character at the line that holds it.  Lines
// without one keep libcsv's own test, which is quicker than a call a byte.
int endsRow(unsigned char c) { return c == '\n'; }

std::uint32_t powerOfTen(int exponent) {
  std::uint32_t value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

// The field as a message shows it: in quotes, on one line, with each
// control character written as an escape.
std::string quoted(std::string_view field) {
  std::string text = "\"";
  for (char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 0x0F];
    } else {
      text += c;
    }
  }
  text += '"';
  return text;
}

std::string characters(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " character" : " characters");
}

// What the parser hands to the checks: rows with their first three fields,
// and the rows it could not parse, in table order.
struct ParsedRow {
  enum class Kind { kRow, kMisplacedQuote, kUnterminatedQuote };
  Kind kind = Kind::kRow;
  std::size_t line = 0;
  int fieldCount = 0;
  std::array<std::size_t, kColumns + 1> fieldEnds{};  // into Batch::text
};

struct Batch {
  std::string text;  // the fields of all its rows, one after another
  std::vector<ParsedRow> rows;
};

// The checks of each row, and the table they build.
class RowChecker {
 public:
  explicit RowChecker(ProblemSink sink) : sink_(std::move(sink)) {
    for (int digits = kShortestPrefixDigits; digits <= format::kKeyDigits; ++digits) {
      prefixSeen_[static_cast<std::size_t>(digits - kShortestPrefixDigits)].assign(
          powerOfTen(digits), false);
    }
  }

  void take(const Batch& batch) {
    for (const ParsedRow& parsed : batch.rows) {
      rowLine_ = parsed.line;
      switch (parsed.kind) {
        case ParsedRow::Kind::kMisplacedQuote:
          headerSeen_ = true;
          problem("a quote inside an unquoted field, or text after a closing quote");
          break;
        case ParsedRow::Kind::kUnterminatedQuote:
          headerSeen_ = true;
          problem("unterminated quote: the field runs to the end of the table");
          break;
        case ParsedRow::Kind::kRow: {
          std::array<std::string_view, kColumns> fields;
          std::size_t start = parsed.fieldEnds[0];
          for (int i = 0; i < std::min(parsed.fieldCount, kColumns); ++i) {
            const std::size_t end = parsed.fieldEnds[static_cast<std::size_t>(i) + 1];
            fields[static_cast<std::size_t>(i)] =
                std::string_view(batch.text).substr(start, end - start);
            start = end;
          }
          takeRow(fields, parsed.fieldCount);
          break;
        }
      }
    }
  }

  Table finish() {
    if (!headerSeen_) {
      headerSeen_ = true;
      rowLine_ = 1;
      problem("missing or wrong header: the first line must be " + std::string(kTableHeader));
    }
    return std::move(table_);
  }

 private:
  void problem(const std::string& what) {
    ++table_.problems;
    sink_(rowLine_, what);
  }

  void takeRow(const std::array<std::string_view, kColumns>& fields, int fieldCount) {
    if (!headerSeen_) {
      headerSeen_ = true;
      const bool isHeader = fieldCount == kColumns && fields[0] == kColumnNames[0] &&
                            fields[1] == kColumnNames[1] && fields[2] == kColumnNames[2];
      if (!isHeader) {
        problem("missing or wrong header: the first line must be " + std::string(kTableHeader));
      }
      return;
    }
    ++table_.rowsRead;
    if (fieldCount < kColumns) {
      problem("missing column: " + std::to_string(fieldCount) + " of the " +
              std::to_string(kColumns) + " columns " + std::string(kTableHeader));
      return;
    }
    if (fieldCount > kColumns) {
      problem("extra column: " + std::to_string(fieldCount) + " fields, not the " +
              std::to_string(kColumns) + " columns " + std::string(kTableHeader));
      return;
    }
    const std::size_t before = table_.problems;
    TableRow row;
    row.line = rowLine_;
    checkPrefix(fields[0], row);
    // Tables repeat a few thousand places over many rows: a place and code
    // seen before in a good row need no second look.  No good field holds a
    // line feed, so one between them keeps every pair apart.
    rawLocation_.assign(fields[1]);
    rawLocation_ += '\n';
    rawLocation_ += fields[2];
    const auto known = locationOfRawFields_.find(rawLocation_);
    if (known == locationOfRawFields_.end()) {
      const std::string place = checkText(kColumnNames[1], fields[1], 0, format::kPlaceLength);
      const std::string code =
          checkText(kColumnNames[2], fields[2], format::kCodeLength, format::kCodeLength);
      if (table_.problems == before) {
        LocationText location;
        location.fill(format::kBlank);
        std::copy(place.begin(), place.end(), location.begin());
        std::copy(code.begin(), code.end(), location.begin() + format::kPlaceLength);
        row.location = numberOf(location);
        if (locationOfRawFields_.size() < kMostRawFieldsKept) {
          locationOfRawFields_.emplace(rawLocation_, row.location);
        }
      }
    } else {
      row.location = known->second;
    }
    if (table_.problems != before) {
      if (row.prefixDigits != 0) badRowsWithPrefix_.push_back(row);
      return;
    }
    table_.rows.push_back(row);
  }

  void checkPrefix(std::string_view field, TableRow& row) {
    const bool allDigits =
        std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
    const auto digits = static_cast<int>(field.size());
    if (!allDigits || digits < kShortestPrefixDigits || digits > format::kKeyDigits) {
      problem("prefix " + quoted(field) + " is not " + std::to_string(kShortestPrefixDigits) +
              " to " + std::to_string(format::kKeyDigits) + " digits");
      return;
    }
    std::uint32_t value = 0;
    for (char digit : field) value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    const std::uint64_t prefixCode = codeOf(digits, value);
    auto seen = prefixSeen_[static_cast<std::size_t>(digits - kShortestPrefixDigits)][value];
    if (seen) {
      problem("prefix " + std::string(field) + " is given twice: first on line " +
              std::to_string(firstLineOf(prefixCode)));
      return;
    }
    seen = true;
    if (!firstLineOfPrefix_.empty()) firstLineOfPrefix_.emplace(prefixCode, rowLine_);
    row.prefix = value;
    row.prefixDigits = digits;
  }

  // The field in code page 437, or an empty string after reporting why it
  // cannot be stored.
  std::string checkText(std::string_view column, std::string_view field, std::size_t shortest,
                        std::size_t longest) {
    StorableText text = decodeStorable(field);
    switch (text.problem) {
      case StorableText::Problem::kInvalidUtf8:
        problem(std::string(column) + " is not valid UTF-8, so it cannot be stored");
        return {};
      case StorableText::Problem::kUnstorable:
        problem(std::string(column) + " " + quoted(field) +
                " has a character that cannot be stored: " + codePointName(text.codePoint));
        return {};
      case StorableText::Problem::kNone:
        break;
    }
    if (text.characters < shortest || text.characters > longest) {
      const std::string allowed = shortest == longest
                                      ? "exactly " + std::to_string(longest)
                                      : std::to_string(shortest) + " to " +
                                            std::to_string(longest);
      problem(std::string(column) + " " + quoted(field) + " is " +
              characters(text.characters) + " long; it must be " + allowed);
      return {};
    }
    return std::move(text.bytes);
  }

  // The location's index in table_.locations, where it is added when new.
  // Rows are many and distinct texts few, so this is an open-addressing table
  // of a power-of-two size, kept at most half full.
  std::uint32_t numberOf(const LocationText& location) {
    if (2 * (table_.locations.size() + 1) > locationSlots_.size()) {
      std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, 2 * locationSlots_.size()), 0);
      locationSlots_.swap(slots);
      for (std::uint32_t number = 0; number < table_.locations.size(); ++number) {
        *emptySlotFor(table_.locations[number]) = number + 1;
      }
    }
    const std::size_t mask = locationSlots_.size() - 1;
    for (std::size_t slot = hashOf(location) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t taken = locationSlots_[slot];
      if (taken == 0) {
        table_.locations.push_back(location);
        locationSlots_[slot] = static_cast<std::uint32_t>(table_.locations.size());
        return locationSlots_[slot] - 1;
      }
      if (std::memcmp(table_.locations[taken - 1].data(), location.data(), location.size()) ==
          0) {
        return taken - 1;
      }
    }
  }

  std::uint32_t* emptySlotFor(const LocationText& location) {
    const std::size_t mask = locationSlots_.size() - 1;
    std::size_t slot = hashOf(location) & mask;
    while (locationSlots_[slot] != 0) slot = (slot + 1) & mask;
    return &locationSlots_[slot];
  }

  static std::size_t hashOf(const LocationText& location) {
    std::uint64_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, location.data(), sizeof head);
    std::memcpy(&tail, location.data() + sizeof head, sizeof tail);
    const std::uint64_t hash =
        (head ^ (static_cast<std::uint64_t>(tail) << 29)) * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(hash ^ (hash >> 31));
  }

  // Only a duplicate needs the line of the first: the map is made when the
  // first duplicate comes, so that a table without one never pays for it.
  std::size_t firstLineOf(std::uint64_t prefixCode) {
    if (firstLineOfPrefix_.empty()) {
      for (const auto* rows : {&table_.rows, &badRowsWithPrefix_}) {
        for (const TableRow& row : *rows) firstLineOfPrefix_.emplace(codeOf(row), row.line);
      }
    }
    return firstLineOfPrefix_.at(prefixCode);
  }

  static std::uint64_t codeOf(int digits, std::uint32_t prefix) {
    return static_cast<std::uint64_t>(digits) * powerOfTen(format::kKeyDigits) + prefix;
  }
  static std::uint64_t codeOf(const TableRow& row) {
    return codeOf(row.prefixDigits, row.prefix);
  }

  ProblemSink sink_;
  Table table_;
  bool headerSeen_ = false;
  std::size_t rowLine_ = 0;
  // One bit for each possible prefix of each length: small enough to stay in
  // the cache however the rows are ordered.
  std::array<std::vector<bool>, format::kKeyDigits - kShortestPrefixDigits + 1> prefixSeen_;
  std::vector<TableRow> badRowsWithPrefix_;  // bad rows whose prefix counts as given
  std::unordered_map<std::uint64_t, std::size_t> firstLineOfPrefix_;
  std::vector<std::uint32_t> locationSlots_;  // location number + 1; 0: free
  std::string rawLocation_;
  std::unordered_map<std::string, std::uint32_t> locationOfRawFields_;
};

// Batches on their way from the parser to the checks, which run on a thread
// of their own so that parsing and checking overlap.  A failure of the checks
// is kept and thrown again by finish().
class CheckingThread {
 public:
  explicit CheckingThread(RowChecker& checker)
      : checker_(checker), worker_([this] { work(); }) {}
  // Given up before finish(): the batches still waiting are dropped.
  ~CheckingThread() {
    if (worker_.joinable()) {
      end(true);
      worker_.join();
    }
  }
  CheckingThread(const CheckingThread&) = delete;
  CheckingThread& operator=(const CheckingThread&) = delete;

  void hand(Batch&& batch) {
    std::unique_lock lock(mutex_);
    spaceLeft_.wait(lock, [this] { return waiting_.size() < kBatchesWaiting; });
    waiting_.push_back(std::move(batch));
    batchWaits_.notify_one();
  }

  void finish() {
    end(false);
    worker_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void end(bool dropWaiting) {
    std::lock_guard lock(mutex_);
    ended_ = true;
    if (dropWaiting) waiting_.clear();
    batchWaits_.notify_one();
  }

  void work() {
    for (;;) {
      Batch batch;
      {
        std::unique_lock lock(mutex_);
        batchWaits_.wait(lock, [this] { return !waiting_.empty() || ended_; });
        if (waiting_.empty()) return;
        batch = std::move(waiting_.front());
        waiting_.pop_front();
        spaceLeft_.notify_one();
      }
      if (failure_) continue;  // drained, so that the parser is never held up
      try {
        checker_.take(batch);
      } catch (...) {
        failure_ = std::current_exception();
      }
    }
  }

  RowChecker& checker_;
  std::mutex mutex_;
  std::condition_variable batchWaits_;
  std::condition_variable spaceLeft_;
  std::deque<Batch> waiting_;
  bool ended_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace

// The parser: physical lines into libcsv, rows out in batches, each row with
// the line where it starts.
struct TableReader::State {
  State(ProblemSink sink, bool checkConcurrently) : checker(std::move(sink)) {
    startParser();
    if (checkConcurrently) checking = std::make_unique<CheckingThread>(checker);
  }
  ~State() {
    checking.reset();
    csv_free(&parser);
  }

  void startParser() {
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) throw std::bad_alloc();
    csv_set_space_func(&parser, noSpaceIsTrimmed);
  }

  void restartParser() {
    csv_free(&parser);
    startParser();
  }

  static void onField(void* bytes, std::size_t length, void* self) {
    auto& state = *static_cast<State*>(self);
    ParsedRow& row = state.openRow;
    if (row.fieldCount < kColumns) {
      if (bytes != nullptr) state.batch.text.append(static_cast<const char*>(bytes), length);
      row.fieldEnds[static_cast<std::size_t>(row.fieldCount) + 1] = state.batch.text.size();
    }
    ++row.fieldCount;
  }

  static void onRowEnd(int, void* self) {
    auto& state = *static_cast<State*>(self);
    state.closeRow(ParsedRow::Kind::kRow);
  }

  void closeRow(ParsedRow::Kind kind) {
    openRow.kind = kind;
    openRow.line = rowLine;
    batch.rows.push_back(openRow);
    openRow = ParsedRow{};
    openRow.fieldEnds[0] = batch.text.size();
    rowOpen = false;
    if (batch.rows.size() >= kRowsPerBatch) handOver();
  }

  void handOver() {
    if (checking) {
      checking->hand(std::move(batch));
    } else {
      checker.take(batch);
    }
    batch = Batch{};
    openRow.fieldEnds[0] = 0;
  }

  // Feeds one physical line, its line feed included when it has one.
  void takeLine(std::string_view line) {
    ++lineNumber;
    if (lineNumber == 1 && line.starts_with(kByteOrderMark)) {
      line.remove_prefix(kByteOrderMark.size());
    }
    const bool endsWithLineFeed = line.ends_with('\n');
    std::string_view content = line;
    if (endsWithLineFeed) content.remove_suffix(1);
    const bool crLf = content.ends_with('\r');
    if (crLf) content.remove_suffix(1);
    if (!rowOpen && !content.empty()) {
      rowOpen = true;
      rowLine = lineNumber;
      openRow.fieldEnds[0] = batch.text.size();
    }
    const bool strayReturn = content.find('\r') != std::string_view::npos;
    if (strayReturn) csv_set_term_func(&parser, endsRow);
    if (!crLf) {
      parse(line);
    } else if (parse(content) && endsWithLineFeed) {
      parse("\n");
    }
    if (strayReturn) csv_set_term_func(&parser, nullptr);
  }

  bool parse(std::string_view bytes) {
    const std::size_t taken =
        csv_parse(&parser, bytes.data(), bytes.size(), onField, onRowEnd, this);
    if (taken == bytes.size()) return true;
    if (csv_error(&parser) != CSV_EPARSE) throw std::bad_alloc();
    // The rest of the line is skipped; the next line starts afresh.
    batch.text.resize(openRow.fieldEnds[0]);
    closeRow(ParsedRow::Kind::kMisplacedQuote);
    restartParser();
    return false;
  }

  Table finish() {
    if (!partialLine.empty()) {
      takeLine(partialLine);
      partialLine.clear();
    }
    if (csv_fini(&parser, onField, onRowEnd, this) != 0) {
      batch.text.resize(openRow.fieldEnds[0]);
      closeRow(ParsedRow::Kind::kUnterminatedQuote);
    }
    handOver();
    if (checking) {
      checking->finish();
      checking.reset();
    }
    return checker.finish();
  }

  RowChecker checker;
  std::unique_ptr<CheckingThread> checking;
  csv_parser parser{};
  std::string partialLine;
  std::size_t lineNumber = 0;
  bool rowOpen = false;
  std::size_t rowLine = 0;
  ParsedRow openRow;
  Batch batch;
};

TableReader::TableReader(ProblemSink sink, bool checkConcurrently)
    : state_(std::make_unique<State>(std::move(sink), checkConcurrently)) {}

TableReader::~TableReader() = default;

void TableReader::feed(std::string_view bytes) {
  State& state = *state_;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      state.partialLine += bytes;
      return;
    }
    const std::string_view piece = bytes.substr(0, end + 1);
    bytes.remove_prefix(end + 1);
    if (state.partialLine.empty()) {
      state.takeLine(piece);
    } else {
      state.partialLine += piece;
      state.takeLine(state.partialLine);
      state.partialLine.clear();
    }
  }
}

Table TableReader::finish() { return state_->finish(); }

Table readTable(int descriptor, std::string_view name, const ProblemSink& sink) {
  TableReader reader(sink, true);
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    const ssize_t got = read(descriptor, chunk.data(), chunk.size());
    if (got > 0) {
      reader.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    } else if (got == 0) {
      return reader.finish();
    } else if (errno != EINTR) {
      fail(describeSystemError(name, errno));
    }
  }
}

}  // namespace telgeo::tools
