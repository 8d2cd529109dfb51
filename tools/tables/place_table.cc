/*
 * Holds the checks that every place table shares, the lookup's or one of whole answers. A reader
 * hands each CSV record to takeRecord, which takes the first good record as the header, checks
 * each later row's width and prefix, and hands the row back for the table's own checks. Those call
 * problem, which ties each message to the record last taken. Prefixes become keys that keep their
 * digit count, marked in a bitmap once given, so that a repeated prefix is caught and named with
 * the line that first gave it. finish closes the run and hands over the problems.
 */
#include "tools/tables/place_table.h"

#include <algorithm>
#include <utility>

#include "tools/placing/index_records.h"

namespace telgeo::placing {
namespace {

// Behind a leading 1 the digits keep their length: 201 and 0201 are two
// prefixes.
std::uint32_t prefixKey(std::uint32_t prefix, int digits) { return powerOfTen(digits) + prefix; }

// "0201" gives 201, the same as "201"; prefixKey tells the two apart.
std::uint32_t valueOfDigits(std::string_view digits) {
  std::uint32_t value = 0;
  for (char digit : digits) value = value * 10 + static_cast<std::uint32_t>(digit - '0');
  return value;
}

std::string lookupHeader() {
  std::string header;
  for (std::size_t column = 0; column < kLookupColumnCount; ++column) {
    if (column > 0) header += ',';
    header += kTableColumnNames[column];
  }
  return header;
}

}  // namespace

std::string describeProblems(const std::string& path, std::span<const TableProblem> problems) {
  std::string lines;
  for (const TableProblem& problem : problems) {
    lines += path + ":" + std::to_string(problem.line) + ": " + problem.what + '\n';
  }
  // The count line ends without a line end, so a caller can add to it, as refuseFaultyTable adds
  // an outcome; one problem gives "PATH: 1 problem in the table".
  return lines + path + ": " + std::to_string(problems.size()) +
         (problems.size() == 1 ? " problem" : " problems") + " in the table";
}

std::string quotedField(std::string_view field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        // Other control bytes and DEL become \x and two hex digits, so byte 0x1B is written \x1B;
        // bytes from 0x80 up are kept, so UTF-8 shows as written.
        if (byte < 0x20 || byte == 0x7F) {
          text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
        } else {
          text += c;
        }
    }
  }
  return text + '"';
}

// Keys of d digits run from 10^d to 2·10^d − 1, as prefixKey puts a 1 before the digits, so 2·10^L
// flags hold every key up to the longest length: for 7 digits, 20,000,000.
PlaceTableRows::PlaceTableRows(std::size_t mostColumns, int longestPrefixDigits)
    : mostColumns_(mostColumns),
      longestPrefixDigits_(longestPrefixDigits),
      prefixGiven_(2 * powerOfTen(longestPrefixDigits)) {}

std::string PlaceTableRows::wrongHeader() const {
  std::string message = "missing or wrong header: the first line must be " + lookupHeader();
  for (std::size_t column = kLookupColumnCount; column < mostColumns_; ++column) {
    message += column == kLookupColumnCount ? ", then any of "
               : column + 1 == mostColumns_ ? " and "
                                            : ", ";
    message += kTableColumnNames[column];
  }
  return message;
}

// Each problem carries line_, the line of the record last taken, so a table's checks must note
// problems before the next record comes.
void PlaceTableRows::problem(std::string what) { problems_.push_back({line_, std::move(what)}); }

PlaceTableRows::TakenRecord PlaceTableRows::takeRecord(const StrictCsvRecord& record) {
  line_ = record.line;
  if (!record.fault.empty()) {
    // A record that could not be read takes the header's place.
    headerSeen_ = true;
    problem(std::string(record.fault));
    return {};
  }
  if (!headerSeen_) {
    takeHeader(record);
    return {};
  }
  ++rowsRead_;
  const std::size_t fieldCount = record.fieldCount;
  if (fieldCount != columns_) {
    const std::string count = std::to_string(fieldCount);
    problem((fieldCount < columns_ ? "missing column: " + count + " of the "
                                   : "extra column: " + count + " fields, not the ") +
            std::to_string(columns_) + " columns " + header_);
    return {};
  }
  RowUnderCheck row;
  row.line = record.line;
  // problemsBefore marks where this row's problems begin, so they can be told apart from earlier
  // rows' problems.
  row.problemsBefore = problems_.size();
  return takePrefix(record.field(kPrefixColumn), row);
}

// The header names the columns: the lookup's three, then for whole answers
// any of the others, each once.
void PlaceTableRows::takeHeader(const StrictCsvRecord& record) {
  headerSeen_ = true;
  const std::size_t fieldCount = record.fieldCount;
  // The lookup's column names must come first and in order, and the count must lie between
  // kLookupColumnCount and mostColumns_.
  bool named = fieldCount >= kLookupColumnCount && fieldCount <= mostColumns_;
  for (std::size_t column = 0; column < kLookupColumnCount && named; ++column) {
    named = record.field(column) == kTableColumnNames[column];
  }
  columnOf_.fill(kNoColumn);
  for (std::size_t column = 0; column < fieldCount && named; ++column) {
    const auto known = std::ranges::find(kTableColumnNames, record.field(column));
    const auto position = static_cast<std::size_t>(known - kTableColumnNames.begin());
    named = known != kTableColumnNames.end() && columnOf_[position] == kNoColumn;
    if (named) columnOf_[position] = column;
  }
  // After a wrong header the rows are still read by position as the lookup's columns, so their own
  // problems get reported too.
  if (!named) {
    problem(wrongHeader());
    columnOf_.fill(kNoColumn);
    for (std::size_t column = 0; column < kLookupColumnCount; ++column) columnOf_[column] = column;
    columns_ = kLookupColumnCount;
    header_ = lookupHeader();
    return;
  }
  columns_ = fieldCount;
  for (std::size_t column = 0; column < columns_; ++column) {
    if (column > 0) header_ += ',';
    header_ += record.field(column);
  }
}

// A row whose prefix is good counts as giving it, even when the row has
// other problems (passes).
PlaceTableRows::TakenRecord PlaceTableRows::takePrefix(std::string_view field, RowUnderCheck row) {
  const bool allDigits = std::ranges::all_of(field, [](char c) { return c >= '0' && c <= '9'; });
  if (!allDigits || std::cmp_less(field.size(), kShortestPrefixDigits) ||
      std::cmp_greater(field.size(), longestPrefixDigits_)) {
    problem("prefix " + quotedField(field) + " is not " + std::to_string(kShortestPrefixDigits) +
            " to " + std::to_string(longestPrefixDigits_) + " digits");
    return {row, false};
  }
  const auto digits = static_cast<int>(field.size());
  const std::uint32_t value = valueOfDigits(field);
  const std::uint32_t key = prefixKey(value, digits);
  // A repeat comes back flagged with prefixDigits left 0; the bit stays set from the first row,
  // even one refused for other problems.
  if (prefixGiven_[key]) return {row, true};
  prefixGiven_[key] = true;
  row.prefix = value;
  row.prefixDigits = digits;
  return {row, false};
}

void PlaceTableRows::noteFirstLine(std::uint32_t prefix, int digits, std::size_t line) {
  firstLineOfPrefix_.emplace(prefixKey(prefix, digits), line);
}

void PlaceTableRows::noteGivenTwice(std::string_view prefix) {
  // Refused rows' prefixes wait in a vector filled by passes and move into the map only when a
  // repeat needs a first line; mappedRefusedRows_ counts those already moved.
  for (; mappedRefusedRows_ < refusedRowPrefixes_.size(); ++mappedRefusedRows_) {
    firstLineOfPrefix_.insert(refusedRowPrefixes_[mappedRefusedRows_]);
  }
  const std::uint32_t key = prefixKey(valueOfDigits(prefix), static_cast<int>(prefix.size()));
  problem("prefix " + std::string(prefix) + " is given twice: first on line " +
          std::to_string(firstLineOfPrefix_.at(key)));
}

std::string_view PlaceTableRows::field(const StrictCsvRecord& row, TableColumn column) const {
  return columnOf_[column] == kNoColumn ? std::string_view() : row.field(columnOf_[column]);
}

bool PlaceTableRows::passes(const RowUnderCheck& row) {
  if (!hasProblems(row)) return true;
  // Only a row that first gave its prefix has prefixDigits set, so only such a row's line is kept
  // for a later repeat to name.
  if (row.prefixDigits != 0) {
    refusedRowPrefixes_.emplace_back(prefixKey(row.prefix, row.prefixDigits), row.line);
  }
  return false;
}

std::vector<TableProblem> PlaceTableRows::finish() {
  if (!headerSeen_) problems_.push_back({1, wrongHeader()});
  return std::move(problems_);
}

}  // namespace telgeo::placing
