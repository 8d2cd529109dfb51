/*
 * Reads a posted CSV table into a header and records of the same width, and finds the column that
 * a request names. readCsvTable feeds the whole body to a StrictCsvReader. Its callback takes the
 * first record as the header, checks each later one against that header and the record limit, and
 * pads it to the header's width. Every fault ends the request through refuse, with the line number
 * where there is one.
 */
#include "tools/tel-geo-serve/csv_table.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "tools/answers/answer_rows.h"
#include "tools/tables/strict_csv_reader.h"
#include "tools/tel-geo-serve/requests.h"

namespace telgeo::placing {
namespace {

// More columns than any export has; a table wider is refused.
constexpr std::size_t kMostColumns = 4096;

}  // namespace

CsvTable readCsvTable(std::string_view body, std::size_t mostRecords) {
  CsvTable table;
  bool headerRead = false;
  StrictCsvReader reader(kMostColumns + 1, [&](const StrictCsvRecord& record) {
    const std::string at = "line " + std::to_string(record.line) + ": ";
    if (!record.fault.empty()) refuse(kStatusBadRequest, at + std::string(record.fault));
    // The header row is held to the same column limit as the records.
    if (record.fieldCount > kMostColumns) {
      refuse(kStatusBadRequest, at + "more than " + std::to_string(kMostColumns) + " columns");
    }
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < record.fieldCount; ++i) {
      const std::string_view field = record.field(i);
      if (!isUtf8(field)) refuse(kStatusBadRequest, at + "not UTF-8");
      fields.emplace_back(field);
    }
    if (!headerRead) {
      table.header = std::move(fields);
      headerRead = true;
      return;
    }
    if (fields.size() > table.header.size()) {
      refuse(kStatusBadRequest,
             at + std::to_string(fields.size()) + " fields, the header " +
                 std::to_string(table.header.size()));
    }
    // Checked before the push: with mostRecords 2, the third record finds two stored and is
    // refused. The header is not counted.
    if (table.records.size() == mostRecords) {
      refuse(kStatusPayloadTooLarge,
             "more than " + std::to_string(mostRecords) + " numbers in one request");
    }
    // A shorter record is padded with empty strings; a longer one was refused above.
    fields.resize(table.header.size());
    table.records.push_back(std::move(fields));
  });
  reader.feed(body);
  reader.finish();
  // An empty body yields no record at all, so there is no header either.
  if (!headerRead) refuse(kStatusBadRequest, "the table has no header row");
  return table;
}

std::size_t findColumn(const std::vector<std::string>& header, std::string_view column) {
  const auto exact = std::ranges::find(header, column);
  if (exact != header.end()) return static_cast<std::size_t>(exact - header.begin());
  // A number is taken only if it is the whole text: "3" gives index 2. "0", a number past the
  // width, "+3" or " 3" fall through to the loose match.
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(column.data(), column.data() + column.size(), number);
  if (!column.empty() && error == std::errc() && end == column.data() + column.size() &&
      number >= 1 && number <= header.size()) {
    return number - 1;
  }
  std::optional<std::size_t> loose;
  const std::string wanted = looseName(column);
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (looseName(header[i]) != wanted) continue;
    // A second loose match clears the first and stops, so an ambiguous name matches no column.
    if (loose) {
      loose.reset();
      break;
    }
    loose = i;
  }
  if (loose && !wanted.empty()) return *loose;
  std::string names;
  // Lists at most 20 names, then ", ..." stands for the rest.
  for (std::size_t i = 0; i < header.size() && i < 20; ++i) {
    names += (i > 0 ? ", \"" : "\"") + header[i] + "\"";
  }
  if (header.size() > 20) names += ", ...";
  refuse(kStatusUnprocessable,
         "no column " + std::string(column) + " in the header, which has " +
             std::to_string(header.size()) + (header.size() == 1 ? " column: " : " columns: ") +
             names);
}

}  // namespace telgeo::placing
