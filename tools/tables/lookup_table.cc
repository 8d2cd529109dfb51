#include "tools/tables/lookup_table.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "format/data_format.h"
#include "tools/placing/failure.h"
#include "tools/placing/file_descriptor.h"
#include "tools/tables/storable_text.h"
#include "tools/tables/strict_csv_reader.h"

namespace telgeo::placing {

// Each record goes through the rules every place table shares, then the
// lookup's own: a place and code that the data file can store.
struct LookupTableReader::State {
  State()
      : rows(kLookupColumnCount, format::kKeyDigits),
        csv(kLookupColumnCount, [this](const StrictCsvRecord& record) { take(record); }) {}

  void take(const StrictCsvRecord& record) {
    const std::optional<RowUnderCheck> row = rows.take(record, table.rows);
    if (!row) return;
    const std::optional<std::uint32_t> location = internLocation(record, *row);
    if (!rows.passes(*row)) return;
    table.rows.push_back({.line = row->line,
                          .prefix = row->prefix,
                          .prefixDigits = static_cast<std::uint32_t>(row->prefixDigits),
                          .location = *location});
  }

  // The number of the location that the row's place and code give, given
  // the first time the location is seen, or nothing after noting why they
  // cannot be stored.  A location is numbered only for a row without
  // problems, so that every location is one a good row gives.
  std::optional<std::uint32_t> internLocation(const StrictCsvRecord& record,
                                              const RowUnderCheck& row) {
    // Most rows give a place and code that an earlier row gave, written the
    // same way and so already checked: those are known by their bytes, the
    // two fields with the NUL between them.  No good field holds a NUL, so
    // it keeps the two apart.
    const std::string_view written = record.fields(kPlaceColumn, kCodeColumn);
    if (const auto known = locationOfWritten.find(written); known != locationOfWritten.end()) {
      return known->second;
    }
    std::string text = checkText(
        kTableColumnNames[kPlaceColumn], record.field(kPlaceColumn), 0, format::kPlaceLength);
    const std::string code = checkText(kTableColumnNames[kCodeColumn],
                                       record.field(kCodeColumn),
                                       format::kCodeLength,
                                       format::kCodeLength);
    if (rows.hasProblems(row)) return std::nullopt;
    // Texts written apart can still be stored alike: a place with trailing
    // blanks and one without.
    text.resize(format::kPlaceLength, static_cast<char>(format::kBlank));
    text += code;
    const auto [known, isNew] =
        locationOfText.try_emplace(text, static_cast<std::uint32_t>(table.locations.size()));
    if (isNew) std::ranges::copy(text, table.locations.emplace_back().begin());
    locationOfWritten.emplace(written, known->second);
    return known->second;
  }

  // The field in code page 437, or an empty string after noting why it
  // cannot be stored.
  std::string checkText(std::string_view column, std::string_view field, std::size_t shortest,
                        std::size_t longest) {
    StorableText text = decodeStorable(field);
    if (text.problem == StorableText::Problem::kInvalidUtf8) {
      rows.problem(std::string(column) + " is not valid UTF-8, so it cannot be stored");
    } else if (text.problem == StorableText::Problem::kUnstorable) {
      rows.problem(std::string(column) + " " + quotedField(field) +
                   " has a character that cannot be stored: " + codePointName(text.codePoint));
    } else if (text.characters < shortest || text.characters > longest) {
      const std::string allowed = shortest == longest
                                      ? "exactly " + std::to_string(longest)
                                      : std::to_string(shortest) + " to " + std::to_string(longest);
      rows.problem(std::string(column) + " " + quotedField(field) + " is " +
                   std::to_string(text.characters) +
                   (text.characters == 1 ? " character" : " characters") + " long; it must be " +
                   allowed);
    } else {
      return std::move(text.bytes);
    }
    return {};
  }

  LookupTable finish() {
    csv.finish();
    table.problems = rows.finish();
    table.rowsRead = rows.rowsRead();
    return std::move(table);
  }

  PlaceTableRows rows;
  LookupTable table;
  std::unordered_map<std::string, std::uint32_t> locationOfText;  // in code page 437
  NumberOfWrittenFields locationOfWritten;
  StrictCsvReader csv;  // last, as it hands its records to the members above
};

LookupTableReader::LookupTableReader() : state_(std::make_unique<State>()) {}

LookupTableReader::~LookupTableReader() = default;

void LookupTableReader::feed(std::string_view bytes) { state_->csv.feed(bytes); }

LookupTable LookupTableReader::finish() { return state_->finish(); }

LookupTable readLookupTable(int descriptor, std::string_view name) {
  LookupTableReader reader;
  const int error =
      readPieces(descriptor, [&reader](std::string_view piece) { reader.feed(piece); });
  if (error != 0) fail(describeSystemError(name, error));
  return reader.finish();
}

}  // namespace telgeo::placing
