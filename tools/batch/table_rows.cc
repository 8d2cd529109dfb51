/*
 * Turns CSV tables into output rows. Each file's bytes pass through one CsvRecordReader, and every
 * completed record reaches `take`. `take` reports the record's irregularity, reads the first
 * record either as the header or as the width, and writes each later record as its input fields
 * followed by one set of answers per number column. The first header, the first file's name, the
 * answer writers, the tally and the report count live across files. For each file the caller calls
 * `startFile`, then `feed` any number of times, then `finishFile`.
 */
#include "tools/batch/table_rows.h"

#include <algorithm>
#include <utility>

#include "tools/program/report.h"
#include "tools/program/text_output.h"

namespace telgeo::tools {
namespace {

// The column number `text` spells (from 1), if it spells one.
std::optional<std::size_t> columnNumber(std::string_view text) {
  // Nine digits keep `number * 10 + digit` inside even a 32-bit size_t, since 999999999 is below
  // 2^32.
  constexpr std::size_t kMostDigits = 9;
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  std::size_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  // Columns count from 1, so "0" and "000" name no column.
  if (number == 0) return std::nullopt;
  return number;
}

std::vector<std::string> columnNumbers(std::size_t width) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= width; ++i) names.push_back(std::to_string(i));
  return names;
}

void appendJsonMember(std::string& out, std::string_view name, std::string_view value) {
  appendJsonName(out, name);
  appendJsonString(out, value);
}

}  // namespace

// Tries `name`, then `name_2`, `name_3` and so on, until it finds one not taken, and takes it:
// with {"a", "a_2"} taken, "a" gives "a_3".
std::string freeName(const std::string& name, std::set<std::string>& taken) {
  std::string free = name;
  for (int suffix = 2; taken.contains(free); ++suffix) free = name + "_" + std::to_string(suffix);
  taken.insert(free);
  return free;
}

ColumnNames nameColumns(std::span<const std::string> header,
                        std::span<const std::size_t> numberColumns, std::span<const Field> fields) {
  ColumnNames names;
  // These names are unique, for use as JSON members: a header of a,a gives a and a_2.
  for (const std::string& name : header) names.input.push_back(freeName(name, names.taken));
  // Plain CSV keeps the header as it is, so the added names must be free of
  // every name it holds, not only of the JSON members'.
  for (const std::string& name : header) names.taken.insert(name);
  // For each number column, every answer field gets a name. With one number column the name is the
  // plain one, such as "place"; with more it carries the column's header name, such as
  // "phone_place". Either way it is made free of the header's names, so a header column called
  // place pushes the answer to place_2.
  for (const std::size_t column : numberColumns) {
    std::vector<NamedField>& added = names.added.emplace_back();
    for (const Field field : fields) {
      const std::string own(nameOf(field));
      const std::string name = numberColumns.size() == 1 ? own : header[column] + "_" + own;
      added.push_back({field, freeName(name, names.taken)});
    }
  }
  return names;
}

// Checks at the start, before any input is read, that without a header every column is given as a
// number; `takeFirstRecordWidth` relies on this.
TableRows::TableRows(const Placer& placer, TableRowsOptions options, Reporter report)
    : placer_(placer), options_(std::move(options)), report_(std::move(report)) {
  for (const std::string& column : options_.columns) {
    if (!options_.header && !columnNumber(column)) {
      fail("without a header, a column must be a number from 1, not " + column, kExitUsage);
    }
  }
}

// Per-file state is reset, so every file's first record is read again as its header; the first
// header and the first file's name stay across files.
void TableRows::startFile(const std::string& name) {
  fileName_ = name;
  layoutRead_ = false;
  skipping_ = false;
}

// Records can end anywhere in `bytes`; each one completed is written to `out` before the next byte
// is taken.
void TableRows::feed(std::string_view bytes, std::string& out) {
  reader_.feed(bytes, [&](const CsvRecord& record) { take(record, out); });
}

// Gives any last record that lacks a line end and leaves the reader ready for the next file.
void TableRows::finishFile(std::string& out) {
  reader_.finish([&](const CsvRecord& record) { take(record, out); });
}

void TableRows::take(const CsvRecord& record, std::string& out) {
  // Irregularities are reported before the skip check, so they are reported for skipped files too.
  if (record.irregularity != CsvIrregularity::kNone) {
    reportAt(record.irregularityLine, describe(record.irregularity));
  }
  if (skipping_) return;
  if (!layoutRead_) {
    layoutRead_ = true;
    if (options_.header) {
      takeHeader(record, out);
      return;
    }
    // Without a header the width is fixed only once, by the first file's first record; in later
    // files the first record is simply a row.
    if (!width_) takeFirstRecordWidth(record);
  }
  writeRow(record, out);
}

void TableRows::takeHeader(const CsvRecord& record, std::string& out) {
  std::vector<std::size_t> numberColumns;
  for (const std::string& column : options_.columns) {
    // A header name is tried first, then a column number.
    const std::optional<std::size_t> found = findColumn(record.fields, column);
    if (!found) {
      const std::string what = "no column " + column + " in the header";
      // Before the first row the whole run stops; later, the file is skipped.
      if (!firstHeader_) fail(fileName_ + ": " + what, kExitUsage);
      reportFile(what + "; file skipped");
      skipping_ = true;
      return;
    }
    numberColumns.push_back(*found);
  }
  const std::vector<std::string> header(record.fields.begin(), record.fields.end());
  // The whole header must match, in the same order; a file whose columns are reordered is skipped
  // in CSV.
  if (firstHeader_ && options_.format == RowFormat::kCsv && header != *firstHeader_) {
    // CSV rows stand under the first file's header; JSON rows name their own.
    reportFile("its header is not " + firstFileName_ + "'s; file skipped");
    skipping_ = true;
    return;
  }
  // Refreshed for every accepted file, so that in JSON files with different headers each use their
  // own columns and names.
  width_ = header.size();
  numberColumns_ = std::move(numberColumns);
  useNames(nameColumns(header, numberColumns_, options_.fields));
  // The header line is written only once, for the first file; in JSON there is none at all.
  if (firstHeader_) return;
  firstHeader_ = header;
  firstFileName_ = fileName_;
  if (options_.format == RowFormat::kCsv) {
    bool first = true;
    const auto appendName = [&](std::string_view name) {
      if (!first) out += ',';
      first = false;
      appendCsvField(out, name);
    };
    for (const std::string& name : header) appendName(name);
    for (const std::vector<NamedField>& added : names_.added) {
      for (const NamedField& named : added) appendName(named.name);
    }
    out += '\n';
  }
}

// `*columnNumber` always has a value here, because the constructor rejected any non-number column
// when there is no header. A column past the first record fails the whole run, e.g. -c 3 when the
// first record has two fields.
void TableRows::takeFirstRecordWidth(const CsvRecord& record) {
  numberColumns_.clear();
  for (const std::string& column : options_.columns) {
    const std::size_t number = *columnNumber(column);
    if (number > record.fields.size()) {
      fail(fileName_ + ": no column " + column + " in the first record", kExitUsage);
    }
    numberColumns_.push_back(number - 1);
  }
  width_ = record.fields.size();
  // With no header, the column numbers "1", "2", … serve as the input's names.
  useNames(nameColumns(columnNumbers(*width_), numberColumns_, options_.fields));
}

// The column whose header is `column`, else the column its number names.
std::optional<std::size_t> TableRows::findColumn(std::span<const std::string> header,
                                                 const std::string& column) const {
  // An exact header name wins over a number, so -c 2 picks a column headed "2" wherever it stands.
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == column) return i;
  }
  const std::optional<std::size_t> number = columnNumber(column);
  if (number && *number <= header.size()) return *number - 1;
  return std::nullopt;
}

// Rebuilds the answer writers only when the added names change: never after the first time in CSV,
// and in JSON only when a new header gives other member names. On the first call `answerFields_`
// is empty, so it always builds them.
void TableRows::useNames(ColumnNames names) {
  // CSV fields hold no names: one set of answers serves every file.
  const bool sameFields =
      !answerFields_.empty() &&
      (options_.format == RowFormat::kCsv ||
       std::ranges::equal(names.added, names_.added, [](const auto& a, const auto& b) {
         return std::ranges::equal(a, b, {}, &NamedField::name, &NamedField::name);
       }));
  names_ = std::move(names);
  if (sameFields) return;
  answerFields_.clear();
  for (const std::vector<NamedField>& added : names_.added) {
    // Without table fields the first answer opens the row.
    const bool first = *width_ == 0 && answerFields_.empty();
    answerFields_.emplace_back(placer_, options_.format, added, first);
  }
}

void TableRows::writeRow(const CsvRecord& record, std::string& out) {
  const std::size_t width = *width_;
  const std::span<const std::string> fields = record.fields;
  const bool json = options_.format == RowFormat::kJson;
  if (json) out += '{';
  for (std::size_t i = 0; i < width; ++i) {
    if (i > 0) out += ',';
    // A record shorter than the width is padded with empty fields, so every row has the same
    // columns.
    const std::string_view field = i < fields.size() ? std::string_view(fields[i]) : "";
    if (json) {
      appendJsonMember(out, names_.input[i], field);
    } else {
      appendCsvField(out, field);
    }
  }
  for (std::size_t k = 0; k < numberColumns_.size(); ++k) {
    const std::size_t column = numberColumns_[k];
    // A number column missing from a short record is answered as an empty number.
    const std::string_view number = column < fields.size() ? std::string_view(fields[column]) : "";
    answerFields_[k].append(number, out, tally_);
  }
  const std::string_view rowEnd = json ? "}\n" : "\n";
  // Fields beyond the width are reported and then written after the answers; in JSON they are
  // named by their column number, made free of the row's names, e.g. "5", or "5_2" if 5 is taken.
  if (fields.size() <= width) {
    out += rowEnd;
    return;
  }

  reportAt(record.line, std::to_string(fields.size()) + " fields, " +
                            (options_.header ? "the header " : "the first record ") +
                            std::to_string(width) + ": the rest follow the answer");
  // A copy of the taken names, so names chosen for one row's extra fields do not carry into later
  // rows.
  std::set<std::string> taken = names_.taken;
  for (std::size_t i = width; i < fields.size(); ++i) {
    out += ',';
    if (json) {
      appendJsonMember(out, freeName(std::to_string(i + 1), taken), fields[i]);
    } else {
      appendCsvField(out, fields[i]);
    }
  }
  out += rowEnd;
}

// `reports_` counts every report, by line or by file, as FILE:LINE: what.
void TableRows::reportAt(std::uint64_t line, std::string_view what) {
  ++reports_;
  report_(fileName_ + ":" + std::to_string(line) + ": " + std::string(what));
}

void TableRows::reportFile(std::string_view what) {
  ++reports_;
  report_(fileName_ + ": " + std::string(what));
}

}  // namespace telgeo::tools
