#include "tools/tables/answer_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "format/data_format.h"
#include "runtime/cp437.h"
#include "tools/placing/failure.h"
#include "tools/placing/file_descriptor.h"
#include "tools/tables/strict_csv_reader.h"

namespace telgeo::placing {
namespace {

// A whole place longer than this is a mistake in the table, not a name.
constexpr std::size_t kLongestWholeText = 200;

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
  return text.size() == 2 && std::ranges::all_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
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

// What a table may say gave its zones (the importer's values).
constexpr std::array kTableZoneSources = {kZonesOfExchange, kZonesOfAreaCode};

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

// Each record goes through the rules every place table shares, then those
// of whole answers: text that holds together as an answer.
struct AnswerTableReader::State {
  State()
      : rows(kTableColumnCount, kLongestAnswerPrefixDigits),
        csv(kTableColumnCount, [this](const StrictCsvRecord& record) { take(record); }) {}

  void take(const StrictCsvRecord& record) {
    const std::optional<RowUnderCheck> row = rows.take(record, table.rows);
    if (!row) return;
    const std::optional<std::uint32_t> answer = internAnswer(record, *row);
    if (!rows.passes(*row)) return;
    table.rows.push_back({.line = row->line,
                          .prefix = row->prefix,
                          .prefixDigits = static_cast<std::uint32_t>(row->prefixDigits),
                          .answer = *answer});
  }

  // The number of the answer that the row gives, given the first time the
  // answer is seen, or nothing after noting why it cannot be one.  Only a
  // row without problems gives an answer, and a row written as an earlier
  // good row was is known by its bytes (StrictCsvRecord::fields).
  std::optional<std::uint32_t> internAnswer(const StrictCsvRecord& record,
                                            const RowUnderCheck& row) {
    const std::string_view written = record.fields(1, rows.columns() - 1);
    if (const auto known = answerOfWritten.find(written); known != answerOfWritten.end()) {
      return known->second;
    }
    Answer answer;
    answer.place = rows.field(record, kPlaceColumn);
    answer.code = rows.field(record, kCodeColumn);
    answer.country = rows.field(record, kCountryColumn);
    answer.timeZones = rows.field(record, kTimeZoneColumn);
    answer.zoneSource = rows.field(record, kZoneSourceColumn);
    answer.kind = rows.field(record, kKindColumn);
    answer.status = answer.place.empty() ? Status::kNotFound : Status::kFound;
    checkWholeAnswer(record, answer);
    if (rows.hasProblems(row)) return std::nullopt;
    const auto number = static_cast<std::uint32_t>(table.answers.size());
    table.answers.push_back(std::move(answer));
    answerOfWritten.emplace(written, number);
    return number;
  }

  void checkWholeAnswer(const StrictCsvRecord& record, const Answer& answer) {
    const auto checkPrintable = [this](TableColumn column, std::string_view text) {
      if (text.size() > kLongestWholeText) {
        rows.problem(std::string(kTableColumnNames[column]) + " " +
                     quotedField(text.substr(0, 20)) + "... is longer than " +
                     std::to_string(kLongestWholeText) + " bytes");
      } else if (!printableCharacters(text)) {
        rows.problem(std::string(kTableColumnNames[column]) + " " + quotedField(text) +
                     " is not UTF-8 text without control characters");
      }
    };
    checkPrintable(kPlaceColumn, answer.place);
    checkPrintable(kCodeColumn, answer.code);
    if (answer.place.empty()) {
      // A row without a place names no code, country or zone of one.
      for (const TableColumn column : {kCodeColumn, kCountryColumn, kTimeZoneColumn}) {
        const std::string_view given = rows.field(record, column);
        if (!given.empty()) {
          rows.problem(std::string(kTableColumnNames[column]) + " " + quotedField(given) +
                       " is given without a place");
        }
      }
    } else if (printableCharacters(answer.code).value_or(0) != format::kCodeLength) {
      rows.problem("code " + quotedField(answer.code) + " is not " +
                   std::to_string(format::kCodeLength) + " characters long");
    }
    if (!answer.country.empty() && !isCapitalPair(answer.country)) {
      rows.problem("country " + quotedField(answer.country) + " is not two capital letters");
    }
    if (!answer.timeZones.empty() && !isZoneList(answer.timeZones)) {
      rows.problem("time_zone " + quotedField(answer.timeZones) +
                   " is not time zone names with one blank between two");
    }
    if (!answer.zoneSource.empty()) {
      if (answer.timeZones.empty()) {
        rows.problem("zone_source " + quotedField(answer.zoneSource) +
                     " is given without a time_zone");
      } else if (std::ranges::find(kTableZoneSources, answer.zoneSource) ==
                 kTableZoneSources.end()) {
        std::string known;
        for (const std::string_view source : kTableZoneSources) {
          known += known.empty() ? "" : source == kTableZoneSources.back() ? " or " : ", ";
          known += source;
        }
        rows.problem("zone_source " + quotedField(answer.zoneSource) + " is not " + known);
      }
    }
    if (!answer.kind.empty() && !isKindName(answer.kind)) {
      rows.problem("kind " + quotedField(answer.kind) +
                   " is not lower-case words joined by hyphens");
    }
  }

  AnswerTable finish() {
    csv.finish();
    table.problems = rows.finish();
    table.rowsRead = rows.rowsRead();
    return std::move(table);
  }

  PlaceTableRows rows;
  AnswerTable table;
  // Whole answers by their fields as written, NULs between them.
  NumberOfWrittenFields answerOfWritten;
  StrictCsvReader csv;  // last, as it hands its records to the members above
};

AnswerTableReader::AnswerTableReader() : state_(std::make_unique<State>()) {}

AnswerTableReader::~AnswerTableReader() = default;

void AnswerTableReader::feed(std::string_view bytes) { state_->csv.feed(bytes); }

AnswerTable AnswerTableReader::finish() { return state_->finish(); }

namespace {

AnswerTable readAnswerTable(int descriptor, std::string_view name) {
  AnswerTableReader reader;
  const int error =
      readPieces(descriptor, [&reader](std::string_view piece) { reader.feed(piece); });
  if (error != 0) fail(describeSystemError(name, error));
  return reader.finish();
}

}  // namespace

Placer loadPlacer(const std::string& path) {
  const FileDescriptor file = openForReading(path);
  AnswerTable table = readAnswerTable(file.get(), path);
  refuseFaultyTable(table, path, "nothing placed");
  return placerOf(std::move(table));
}

void refuseFaultyTable(const AnswerTable& table, const std::string& path,
                       std::string_view outcome) {
  if (table.rowsRead == 0 && table.problems.empty()) fail(path + ": the table has no rows");
  if (table.problems.empty()) return;
  std::string lines = describeProblems(path, table.problems);
  if (!outcome.empty()) lines += "; " + std::string(outcome);
  fail(lines);
}

Placer placerOf(AnswerTable&& table) {
  std::vector<PrefixAnswer> rows;
  rows.reserve(table.rows.size());
  for (const AnswerRow& row : table.rows) {
    rows.push_back({row.prefix, static_cast<int>(row.prefixDigits), row.answer});
  }
  return Placer(rows, std::move(table.answers));
}

}  // namespace telgeo::placing
