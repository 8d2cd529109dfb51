#include "tools/tables/place_table.h"

#include <csv.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <cerrno>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "runtime/cp437.h"
#include "tools/placing/failure.h"
#include "tools/placing/file_descriptor.h"
#include "tools/placing/index_records.h"
#include "tools/tables/storable_text.h"

namespace telgeo::tools {
namespace {

// The columns every table has, first and in this order, and those a table
// of whole answers may add after them.
enum Column : std::size_t { kPrefix, kPlace, kCode, kCountry, kTimeZone, kKind, kColumnCount };
constexpr std::size_t kLookupColumns = kCountry;
constexpr std::array<std::string_view, kColumnCount> kColumnNames = {
    "prefix", "place", "code", "country", "time_zone", "kind"};

// A whole place longer than this is a mistake in the table, not a name.
constexpr std::size_t kLongestWholeText = 200;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Blanks are part of a field (RFC 4180), so libcsv must not trim them.
int noSpaceIsTrimmed(unsigned char) { return 0; }

// libcsv cannot tell where in its input a row starts, and by itself ends a
// row at a carriage return as well as at a line feed.  So it is given one
// line at a time, a CR LF line end already cut down to its LF, and only a
// line feed ends a row: counting the lines handed over then gives each
// row's line, and a carriage return anywhere else stays in its field, where
// it is refused as a control character at the line that holds it.
int endsRow(unsigned char c) { return c == '\n'; }

// The field as a message shows it: in quotes, on one line, with each
// control character written as an escape.
std::string quoted(std::string_view field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
        } else {
          text += c;
        }
    }
  }
  return text + '"';
}

// Behind a leading 1 the digits keep their length: 201 and 0201 are two
// prefixes.
std::uint32_t prefixKey(std::uint32_t prefix, int digits) { return powerOfTen(digits) + prefix; }

std::uint32_t prefixKey(const TableRow& row) { return prefixKey(row.prefix, row.prefixDigits); }

// Hashes a string and a view of one alike, so that a map keyed by strings
// is searched without copying the key.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

std::string lookupHeader() {
  std::string header;
  for (std::size_t column = 0; column < kLookupColumns; ++column) {
    if (column > 0) header += ',';
    header += kColumnNames[column];
  }
  return header;
}

std::string wrongHeader(TableKind kind) {
  return kind == TableKind::kLookup
             ? "missing or wrong header: the first line must be " + lookupHeader()
             : "missing or wrong header: the first line must be " + lookupHeader() +
                   ", then any of country, time_zone and kind";
}

// Whether a whole answer's text is UTF-8 without control characters, and how
// many characters it has.
std::optional<std::size_t> printableCharacters(std::string_view text) {
  cp437::Utf8Decoder decoder;
  std::size_t characters = 0;
  for (const char c : text) {
    const cp437::Utf8Step step = cp437::stepUtf8(decoder, static_cast<std::uint8_t>(c));
    if (step == cp437::Utf8Step::kMore) continue;
    const std::uint32_t codePoint = decoder.codePoint;
    if (step != cp437::Utf8Step::kCharacter || codePoint < 0x20 ||
        (codePoint >= 0x7F && codePoint < 0xA0)) {
      return std::nullopt;
    }
    ++characters;
  }
  if (cp437::isOpen(decoder)) return std::nullopt;
  return characters;
}

bool isCapitalPair(std::string_view text) {
  return text.size() == 2 &&
         std::ranges::all_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// IANA zone names ("America/Argentina/Buenos_Aires", "Etc/GMT+5"), one blank
// between two.
bool isZoneList(std::string_view text) {
  bool nameStarts = true;
  for (char c : text) {
    const bool nameCharacter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                               (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '+' ||
                               c == '-';
    if (c == ' ' && !nameStarts) {
      nameStarts = true;
    } else if (nameCharacter) {
      nameStarts = false;
    } else {
      return false;
    }
  }
  return !nameStarts;
}

// Lower-case words joined by hyphens: "fixed-line-or-mobile".
bool isKindName(std::string_view text) {
  bool wordStarts = true;
  for (char c : text) {
    if (c == '-' && !wordStarts) {
      wordStarts = true;
    } else if (c >= 'a' && c <= 'z') {
      wordStarts = false;
    } else {
      return false;
    }
  }
  return !wordStarts;
}

}  // namespace

// libcsv hands over each field of a row, then the row's end, which is where
// the row is checked and, when good, kept.
struct TableReader::State {
  explicit State(TableKind tableKind)
      : kind(tableKind),
        longestPrefixDigits(kind == TableKind::kLookup ? format::kKeyDigits
                                                       : kLongestAnswerPrefixDigits),
        prefixGiven(2 * powerOfTen(longestPrefixDigits)) {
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
  // callback (running out of memory) is kept, the callbacks do nothing more,
  // and it is thrown again once libcsv has returned.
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

  // Fields past the columns a table may have are only counted.
  static void onField(void* bytes, std::size_t length, void* self) {
    inCallback(self, [bytes, length](State& state) {
      if (state.fieldCount < kColumnCount) {
        // An empty field may come without a buffer.
        if (length > 0) state.rowFields.append(static_cast<const char*>(bytes), length);
        state.fieldEnd[state.fieldCount] = state.rowFields.size();
        state.rowFields += '\0';
      }
      ++state.fieldCount;
    });
  }

  static void onRowEnd(int, void* self) {
    inCallback(self, [](State& state) {
      state.takeRow();
      state.startRow();
    });
  }

  void startRow() {
    rowFields.clear();
    fieldCount = 0;
    rowLine = 0;
  }

  void unparsable(const std::string& what) {
    headerSeen = true;
    problem(what);
    startRow();
  }

  std::size_t fieldStart(std::size_t column) const {
    return column == 0 ? 0 : fieldEnd[column - 1] + 1;
  }

  std::string_view field(std::size_t column) const {
    return std::string_view(rowFields).substr(fieldStart(column),
                                              fieldEnd[column] - fieldStart(column));
  }

  void problem(std::string what) { table.problems.push_back({rowLine, std::move(what)}); }

  // The header names the columns: the lookup's three, then for whole
  // answers any of the others, each once.
  void takeHeader() {
    headerSeen = true;
    const std::size_t most = kind == TableKind::kLookup ? kLookupColumns : kColumnCount;
    bool named = fieldCount >= kLookupColumns && fieldCount <= most;
    for (std::size_t column = 0; column < kLookupColumns && named; ++column) {
      named = field(column) == kColumnNames[column];
    }
    columnOf.fill(kNoColumn);
    for (std::size_t column = 0; column < fieldCount && named; ++column) {
      const auto known = std::ranges::find(kColumnNames, field(column));
      named = known != kColumnNames.end() &&
              columnOf[static_cast<std::size_t>(known - kColumnNames.begin())] == kNoColumn;
      if (named) columnOf[static_cast<std::size_t>(known - kColumnNames.begin())] = column;
    }
    if (!named) {
      problem(wrongHeader(kind));
      columnOf.fill(kNoColumn);
      for (std::size_t column = 0; column < kLookupColumns; ++column) columnOf[column] = column;
      columns = kLookupColumns;
      header = lookupHeader();
      return;
    }
    columns = fieldCount;
    for (std::size_t column = 0; column < columns; ++column) {
      if (column > 0) header += ',';
      header += field(column);
    }
  }

  void takeRow() {
    if (!headerSeen) {
      takeHeader();
      return;
    }
    ++table.rowsRead;
    if (fieldCount != columns) {
      const std::string count = std::to_string(fieldCount);
      problem((fieldCount < columns ? "missing column: " + count + " of the "
                                    : "extra column: " + count + " fields, not the ") +
              std::to_string(columns) + " columns " + header);
      return;
    }
    const std::size_t problemsBefore = table.problems.size();
    TableRow row{.line = rowLine};
    checkPrefix(field(0), row);
    const std::optional<std::uint32_t> location = kind == TableKind::kLookup
                                                      ? numberLocation(problemsBefore)
                                                      : numberAnswer(problemsBefore);
    if (table.problems.size() != problemsBefore) {
      if (row.prefixDigits != 0) refusedRowPrefixes.emplace_back(prefixKey(row), rowLine);
      return;
    }
    row.location = *location;
    table.rows.push_back(row);
  }

  // The number of the location that the row's place and code give, or
  // nothing after noting why they cannot be stored.  A location is numbered
  // only for a row without problems since `rowProblemsBefore`, so that every
  // location is one a good row gives.
  std::optional<std::uint32_t> numberLocation(std::size_t rowProblemsBefore) {
    // Most rows give a place and code that an earlier row gave, written the
    // same way and so already checked: those are known by their bytes, the
    // two fields with the NUL between them.  No good field holds a NUL, so
    // it keeps the two apart.
    const std::string_view written = std::string_view(rowFields).substr(
        fieldStart(kPlace), fieldEnd[kCode] - fieldStart(kPlace));
    if (const auto known = locationOfWritten.find(written); known != locationOfWritten.end()) {
      return known->second;
    }
    std::string text = checkText(kColumnNames[kPlace], field(kPlace), 0, format::kPlaceLength);
    const std::string code =
        checkText(kColumnNames[kCode], field(kCode), format::kCodeLength, format::kCodeLength);
    if (table.problems.size() != rowProblemsBefore) return std::nullopt;
    // Texts written apart can still be stored alike: a place with trailing
    // blanks and one without.
    text.resize(format::kPlaceLength, static_cast<char>(format::kBlank));
    text += code;
    const auto [known, isNew] =
        locationNumbers.try_emplace(text, static_cast<std::uint32_t>(table.locations.size()));
    if (isNew) std::ranges::copy(text, table.locations.emplace_back().begin());
    locationOfWritten.emplace(written, known->second);
    return known->second;
  }

  // A column of whole answers, empty where the table lacks it.
  std::string_view answerField(Column column) const {
    return columnOf[column] == kNoColumn ? std::string_view() : field(columnOf[column]);
  }

  // The number of the answer that the row gives, numbered as numberLocation
  // numbers locations.
  std::optional<std::uint32_t> numberAnswer(std::size_t rowProblemsBefore) {
    const std::string_view written = std::string_view(rowFields).substr(
        fieldStart(1), fieldEnd[columns - 1] - fieldStart(1));
    if (const auto known = answerOfWritten.find(written); known != answerOfWritten.end()) {
      return known->second;
    }
    Answer answer;
    answer.place = answerField(kPlace);
    answer.code = answerField(kCode);
    answer.country = answerField(kCountry);
    answer.timeZones = answerField(kTimeZone);
    answer.kind = answerField(kKind);
    answer.status = answer.place.empty() ? Status::kNotFound : Status::kFound;
    checkWholeAnswer(answer);
    if (table.problems.size() != rowProblemsBefore) return std::nullopt;
    const auto number = static_cast<std::uint32_t>(table.answers.size());
    table.answers.push_back(std::move(answer));
    answerOfWritten.emplace(written, number);
    return number;
  }

  void checkWholeAnswer(const Answer& answer) {
    const auto checkPrintable = [this](Column column, std::string_view text) {
      if (text.size() > kLongestWholeText) {
        problem(std::string(kColumnNames[column]) + " " + quoted(text.substr(0, 20)) +
                "... is longer than " + std::to_string(kLongestWholeText) + " bytes");
      } else if (!printableCharacters(text)) {
        problem(std::string(kColumnNames[column]) + " " + quoted(text) +
                " is not UTF-8 text without control characters");
      }
    };
    checkPrintable(kPlace, answer.place);
    checkPrintable(kCode, answer.code);
    if (answer.place.empty()) {
      // A row without a place names no code, country or zone of one.
      for (const Column column : {kCode, kCountry, kTimeZone}) {
        if (!answerField(column).empty()) {
          problem(std::string(kColumnNames[column]) + " " + quoted(answerField(column)) +
                  " is given without a place");
        }
      }
    } else if (printableCharacters(answer.code).value_or(0) != format::kCodeLength) {
      problem("code " + quoted(answer.code) + " is not " + std::to_string(format::kCodeLength) +
              " characters long");
    }
    if (!answer.country.empty() && !isCapitalPair(answer.country)) {
      problem("country " + quoted(answer.country) + " is not two capital letters");
    }
    if (!answer.timeZones.empty() && !isZoneList(answer.timeZones)) {
      problem("time_zone " + quoted(answer.timeZones) +
              " is not time zone names with one blank between two");
    }
    if (!answer.kind.empty() && !isKindName(answer.kind)) {
      problem("kind " + quoted(answer.kind) + " is not lower-case words joined by hyphens");
    }
  }

  // A row whose prefix is good counts as giving it, even when the row has
  // other problems: the next row with that prefix is a duplicate all the same.
  void checkPrefix(std::string_view field, TableRow& row) {
    const bool allDigits =
        std::ranges::all_of(field, [](char c) { return c >= '0' && c <= '9'; });
    if (!allDigits || std::cmp_less(field.size(), kShortestPrefixDigits) ||
        std::cmp_greater(field.size(), longestPrefixDigits)) {
      problem("prefix " + quoted(field) + " is not " + std::to_string(kShortestPrefixDigits) +
              " to " + std::to_string(longestPrefixDigits) + " digits");
      return;
    }
    const auto digits = static_cast<int>(field.size());
    std::uint32_t value = 0;
    for (char digit : field) value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    const std::uint32_t key = prefixKey(value, digits);
    if (prefixGiven[key]) {
      problem("prefix " + std::string(field) + " is given twice: first on line " +
              std::to_string(firstLineOf(key)));
      return;
    }
    prefixGiven[key] = true;
    row.prefix = value;
    row.prefixDigits = digits;
  }

  // A duplicate is rare, so the prefixes given are mapped to their lines only
  // when one comes: from the good rows, and from the rows refused for
  // another problem.
  std::size_t firstLineOf(std::uint32_t key) {
    for (; mappedRows < table.rows.size(); ++mappedRows) {
      const TableRow& row = table.rows[mappedRows];
      firstLineOfPrefix.emplace(prefixKey(row), row.line);
    }
    for (; mappedRefusedRows < refusedRowPrefixes.size(); ++mappedRefusedRows) {
      firstLineOfPrefix.insert(refusedRowPrefixes[mappedRefusedRows]);
    }
    return firstLineOfPrefix.at(key);
  }

  // The field in code page 437, or an empty string after noting why it
  // cannot be stored.
  std::string checkText(std::string_view column, std::string_view field, std::size_t shortest,
                        std::size_t longest) {
    StorableText text = decodeStorable(field);
    if (text.problem == StorableText::Problem::kInvalidUtf8) {
      problem(std::string(column) + " is not valid UTF-8, so it cannot be stored");
    } else if (text.problem == StorableText::Problem::kUnstorable) {
      problem(std::string(column) + " " + quoted(field) +
              " has a character that cannot be stored: " + codePointName(text.codePoint));
    } else if (text.characters < shortest || text.characters > longest) {
      const std::string allowed = shortest == longest
                                      ? "exactly " + std::to_string(longest)
                                      : std::to_string(shortest) + " to " +
                                            std::to_string(longest);
      problem(std::string(column) + " " + quoted(field) + " is " +
              std::to_string(text.characters) +
              (text.characters == 1 ? " character" : " characters") + " long; it must be " +
              allowed);
    } else {
      return std::move(text.bytes);
    }
    return {};
  }

  Table finish() {
    if (!partialLine.empty()) takeLine(partialLine);
    const int unterminated = csv_fini(&parser, onField, onRowEnd, this);
    rethrowFromCallback();
    if (unterminated != 0) {
      unparsable("unterminated quote: the field runs to the end of the table");
    }
    if (!headerSeen) table.problems.push_back({1, wrongHeader(kind)});
    return std::move(table);
  }

  static constexpr std::size_t kNoColumn = kColumnCount;

  const TableKind kind;
  const int longestPrefixDigits;
  std::size_t columns = kLookupColumns;  // as the header gives them
  std::array<std::size_t, kColumnCount> columnOf{};  // by Column; kNoColumn where absent
  std::string header;                    // as written, for messages
  csv_parser parser{};
  std::exception_ptr callbackFailure;
  std::string partialLine;  // the start of a line whose end is yet to come
  std::size_t lineNumber = 0;
  std::size_t rowLine = 0;  // where the row being parsed starts; 0: none is
  // The row's first fields end to end, each followed by a NUL.
  std::string rowFields;
  std::array<std::size_t, kColumnCount> fieldEnd{};
  std::size_t fieldCount = 0;
  bool headerSeen = false;
  Table table;
  // A bit for each prefix key, few enough to stay in the cache whatever the
  // order of the rows, which a map of a million keys cannot.
  std::vector<bool> prefixGiven;
  std::vector<std::pair<std::uint32_t, std::size_t>> refusedRowPrefixes;  // key, line
  std::size_t mappedRows = 0;  // how many good rows firstLineOfPrefix holds
  std::size_t mappedRefusedRows = 0;  // and how many of refusedRowPrefixes
  std::unordered_map<std::uint32_t, std::size_t> firstLineOfPrefix;
  std::unordered_map<std::string, std::uint32_t> locationNumbers;  // by its text
  // Good ones only, found by a view of the row's fields.
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> locationOfWritten;
  // Whole answers by their fields as written, NULs between them.
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> answerOfWritten;
};

TableReader::TableReader(TableKind kind) : state_(std::make_unique<State>(kind)) {}

TableReader::~TableReader() = default;

void TableReader::feed(std::string_view bytes) {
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

Table TableReader::finish() { return state_->finish(); }

Table readTable(int descriptor, std::string_view name, TableKind kind) {
  TableReader reader(kind);
  const int error = readPieces(descriptor, [&reader](std::string_view piece) { reader.feed(piece); });
  if (error != 0) fail(describeSystemError(name, error));
  return reader.finish();
}

}  // namespace telgeo::tools
