/*
 * Turns CSV text into output rows: CsvRecordReader splits the text fed to it into records, and
 * take receives each one, reports its irregularities, and routes it. A file's first record either
 * becomes its header in takeHeader or, in a run without headers, fixes the row width in
 * takeFirstRecordWidth; after that, each record goes to writeRow. Those two methods set the layout
 * that writeRow then uses: width_, numberColumns_, atColumn_, postalColumn_, names_ and
 * answerFields_. startFile resets only the per-file flags layoutRead_ and skipping_. A column
 * problem found before any header has been accepted ends the run, while one found in a later file
 * skips only that file.
 */
#include "tools/tel-geo-batch/table_rows.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "tools/answers/text_output.h"
#include "tools/calling/instant.h"
#include "tools/program/progress.h"
#include "tools/program/report.h"

namespace telgeo::placing {
namespace {

// The column number `text` spells (from 1), if it spells one.
std::optional<std::size_t> columnNumber(std::string_view text) {
  // Nine digits keep the value below 10^9, well within std::size_t. The checks refuse "" and "0",
  // while "007" gives 7.
  constexpr std::size_t kMostDigits = 9;
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  std::size_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  if (number == 0) return std::nullopt;
  return number;
}

// Without a header row, the names "1" to width stand in for one, so JSON members are named by
// column number.
std::vector<std::string> columnNumbers(std::size_t width) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= width; ++i) names.push_back(std::to_string(i));
  return names;
}

// A header name as a message shows it: in quotes, so that blanks around it
// show, with control characters as '?', and cut short if it is long.
std::string shownName(std::string_view name) {
  // At most 40 bytes of the name are shown.
  constexpr std::size_t kMostShown = 40;
  // Appended, not "\"" + ...: GCC 12 warns of that falsely (-Wrestrict).
  std::string shown = "\"";
  shown += shownOnTerminal(name.substr(0, kMostShown));
  // Not in the middle of a UTF-8 character.
  if (name.size() > kMostShown) {
    // Once the name is cut, trailing UTF-8 continuation bytes (10xxxxxx) are popped, and then a
    // lead byte (11xxxxxx) that ends the string, so that no partial character comes before the
    // ellipsis. The opening quote is ASCII, so the popping stops there.
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) {
      shown.pop_back();
    }
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
    shown += "\u2026";
  }
  return shown + '"';
}

std::string headerNames(std::span<const std::string> header) {
  // For example, a header of 25 columns is listed as "25 columns: " followed by 20 quoted names
  // and ", and 5 more".
  constexpr std::size_t kMostListed = 20;
  if (header.empty()) return "no columns";
  std::string names =
      std::to_string(header.size()) + (header.size() == 1 ? " column: " : " columns: ");
  for (std::size_t i = 0; i < header.size() && i < kMostListed; ++i) {
    names += (i > 0 ? ", " : "") + shownName(header[i]);
  }
  if (header.size() > kMostListed)
    names += ", and " + std::to_string(header.size() - kMostListed) + " more";
  return names;
}

// When a file reads as a single column, the likely cause: another separator.
std::string hintAboutSeparators(std::span<const std::string> firstRecord, char separator) {
  // The hint is given only when a record was read as a single field. The candidates are tried in
  // the order ';', tab, '|', ','; the separator already in use is skipped, and the first candidate
  // found in that field is suggested. With the default ',' and a field "name;phone", the hint
  // suggests -s ';'.
  if (firstRecord.size() != 1) return "";
  constexpr std::string_view kLikely = ";\t|,";
  for (const char likely : kLikely) {
    if (likely == separator || firstRecord[0].find(likely) == std::string::npos) continue;
    const std::string option = likely == '\t' ? "-s tab" : std::string("-s '") + likely + "'";
    const std::string name = likely == '\t' ? "tabs" : std::string("'") + likely + "'";
    return "; is the file separated by " + name + "? Try " + option;
  }
  return "";
}

// This writes only the name and the value; the caller writes the commas between members and the
// braces.
void appendJsonMember(std::string& out, std::string_view name, std::string_view value) {
  appendJsonName(out, name);
  appendJsonString(out, value);
}

}  // namespace

// In the example given in ColumnNames' comment, header columns "from" and "to" with two number
// columns give the added names from_place and to_place. Each added name is built from the header's
// raw name and then passed through freeName.
ColumnNames nameColumns(std::span<const std::string> header,
                        std::span<const std::size_t> numberColumns, std::span<const Field> fields) {
  ColumnNames names;
  // The input names go through freeName before the header is added to taken, so in JSON two
  // columns with the same header name still get distinct members.
  for (const std::string& name : header) names.input.push_back(freeName(name, names.taken));
  // Plain CSV keeps the header as it is, so the added names must be free of
  // every name it holds, not only of the JSON members'.
  for (const std::string& name : header) names.taken.insert(name);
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

// Without a header, each -c must be a column number. This is checked here so that a bad column
// fails before any input is read; --at-column and --postal-column are checked against the first
// record instead.
TableRows::TableRows(const Placer& placer, TableRowsOptions options, Reporter report)
    : placer_(placer),
      options_(std::move(options)),
      report_(std::move(report)),
      reader_(options_.separator, options_.mostRecordBytes) {
  for (const std::string& column : options_.columns) {
    if (!options_.header && !columnNumber(column)) {
      fail("without a header, a column must be a number from 1, not " + column,
           FailureKind::kBadRequest);
    }
  }
}

void TableRows::start(std::string&) {}

// width_, the names and answerFields_ are not reset here, so in a run without headers the first
// file's layout also holds for later files.
void TableRows::startFile(const std::string& name) {
  fileName_ = name;
  layoutRead_ = false;
  skipping_ = false;
}

// feed passes take every record that the text completes; finishFile also passes a last record that
// has no line end.
void TableRows::feed(std::string_view text, std::string& out) {
  reader_.feed(text, [&](const CsvRecord& record) { take(record, out); });
}

void TableRows::finishFile(std::string& out) {
  reader_.finish([&](const CsvRecord& record) { take(record, out); });
}

// Irregularities are reported before the skipping_ check, so the records of a skipped file are
// still reported line by line. A cut record is counted as lost input.
void TableRows::take(const CsvRecord& record, std::string& out) {
  if (record.irregularity != CsvIrregularity::kNone) {
    reportAt(record.irregularityLine, describe(record.irregularity));
  }
  if (record.nulLine != 0) reportAt(record.nulLine, "a NUL byte, dropped");
  if (record.cutLine != 0) {
    reportLossAt(record.cutLine,
                 "the record passes " + std::to_string(options_.mostRecordBytes) +
                     " bytes: the rest of it is dropped");
  }
  if (skipping_) return;
  // Each file's first record is examined once. With headers it becomes the layout and is not
  // written as a row. Without headers, only the run's first record sets the width, because width_
  // stays set, and it is then written as a row like any other.
  if (!layoutRead_) {
    layoutRead_ = true;
    if (options_.header) {
      takeHeader(record, out);
      return;
    }
    if (!width_) takeFirstRecordWidth(record);
  }
  writeRow(record, out);
}

void TableRows::takeHeader(const CsvRecord& record, std::string& out) {
  std::vector<std::string> header;
  for (std::size_t i = 0; i < record.size(); ++i) header.emplace_back(record.field(i));
  std::vector<std::size_t> numberColumns;
  for (const std::string& column : options_.columns) {
    std::string problem;
    const std::optional<std::size_t> found = findColumn(header, column, problem);
    // Two different spellings that find the same column, such as a name and that column's number,
    // are refused here.
    if (found && std::ranges::find(numberColumns, *found) != numberColumns.end()) {
      problem = "-c " + column + " names column " + std::to_string(*found + 1) +
                ", which another -c names too";
    }
    if (!problem.empty()) {
      // Before the first row the whole run stops; later, the file is skipped.
      if (!firstHeader_) fail(fileName_ + ": " + problem, FailureKind::kBadRequest);
      reportFileSkipped(problem);
      return;
    }
    numberColumns.push_back(*found);
  }
  // The columns of instants and ZIP codes, found as the numbers' are.
  std::optional<std::size_t> atColumn;
  std::optional<std::size_t> postalColumn;
  // The instant and ZIP-code columns follow the same policy: a problem ends the run in the first
  // file and skips the file later.
  for (const auto& [given, option, found] :
       {std::tuple(&options_.atColumn, "--at-column", &atColumn),
        std::tuple(&options_.postalColumn, "--postal-column", &postalColumn)}) {
    if (!*given) continue;
    std::string problem;
    *found = findColumn(header, **given, problem);
    if (!problem.empty()) {
      problem = std::string(option) + " " + **given + ": " + problem;
      if (!firstHeader_) fail(fileName_ + ": " + problem, FailureKind::kBadRequest);
      reportFileSkipped(problem);
      return;
    }
  }
  // A CSV header must match the first one field for field, because all rows share one header line.
  // JSON rows carry their own member names, so their headers may differ.
  if (firstHeader_ && options_.format == RowFormat::kCsv && header != *firstHeader_) {
    // CSV rows stand under the first file's header; JSON rows name their own.
    reportFileSkipped("its header is not " + firstFileName_ + "'s");
    return;
  }
  // Each accepted header replaces the layout, so rows from this file use this file's column
  // indexes and names.
  width_ = header.size();
  numberColumns_ = std::move(numberColumns);
  atColumn_ = atColumn;
  postalColumn_ = postalColumn;
  useNames(nameColumns(header, numberColumns_, options_.fields));
  // The CSV header line is written only once, for the first accepted header.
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
    // The table's names are written as they are; only the added answer names are made free of
    // them.
    for (const std::string& name : header) appendName(name);
    for (const std::vector<NamedField>& added : names_.added) {
      for (const NamedField& named : added) appendName(named.name);
    }
    out += '\n';
  }
}

// Column numbers count from 1 and are stored as indexes from 0. A -c beyond the first record's
// width ends the run with the separator hint: for example, -c 2 on "555;123" read with ',' gives 1
// field and suggests -s ';'.
void TableRows::takeFirstRecordWidth(const CsvRecord& record) {
  numberColumns_.clear();
  for (const std::string& column : options_.columns) {
    const std::size_t number = *columnNumber(column);
    if (number > record.size()) {
      std::vector<std::string> fields;
      for (std::size_t i = 0; i < record.size(); ++i) fields.emplace_back(record.field(i));
      fail(fileName_ + ": no column " + column + " in the first record, which has " +
               std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
               hintAboutSeparators(fields, options_.separator),
           FailureKind::kBadRequest);
    }
    // "-c 2 -c 02" passes main's spelling check and is caught here, because both give index 1.
    if (std::ranges::find(numberColumns_, number - 1) != numberColumns_.end()) {
      fail("-c " + column + " is given twice", FailureKind::kBadRequest);
    }
    numberColumns_.push_back(number - 1);
  }
  for (const auto& [given, option, found] :
       {std::tuple(&options_.atColumn, "--at-column", &atColumn_),
        std::tuple(&options_.postalColumn, "--postal-column", &postalColumn_)}) {
    if (!*given) continue;
    const std::optional<std::size_t> number = columnNumber(**given);
    if (!number || *number > record.size()) {
      fail(fileName_ + ": " + option + " " + **given + ": no such column in the first record",
           FailureKind::kBadRequest);
    }
    *found = *number - 1;
  }
  // width_ must be set before useNames, which reads it.
  width_ = record.size();
  useNames(nameColumns(columnNumbers(*width_), numberColumns_, options_.fields));
}

// The lookup tries an exact match first, then a match under looseName, then a column number. A
// single exact match wins even when other columns are alike under looseName, but several exact
// matches are an error and do not fall back. A number is tried only when no name matches, so a
// header column literally named "2" is chosen over the second column. For example, -c PHONE
// against "Phone" and " phone" has no exact match and two loose ones, so it is refused.
std::optional<std::size_t> TableRows::findColumn(std::span<const std::string> header,
                                                 const std::string& column,
                                                 std::string& problem) const {
  std::vector<std::size_t> same;
  std::vector<std::size_t> alike;
  const std::string wanted = looseName(column);
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == column) same.push_back(i);
    if (looseName(header[i]) == wanted) alike.push_back(i);
  }
  const auto listed = [&](const std::vector<std::size_t>& columns) {
    std::string list;
    for (const std::size_t i : columns) {
      list +=
          (list.empty() ? "" : ", ") + std::to_string(i + 1) + " (" + shownName(header[i]) + ")";
    }
    return list;
  };
  if (same.size() == 1) return same.front();
  if (same.size() > 1) {
    problem = "the header names " + std::to_string(same.size()) + " columns " + column + ": " +
              listed(same) + "; give -c the column's number";
    return std::nullopt;
  }
  if (alike.size() == 1) return alike.front();
  if (alike.size() > 1) {
    problem = "no column is named " + column + ", and " + std::to_string(alike.size()) +
              " are but for blanks or case: " + listed(alike) + "; give -c the one meant";
    return std::nullopt;
  }
  const std::optional<std::size_t> number = columnNumber(column);
  if (number && *number <= header.size()) return *number - 1;
  problem = "no column " + column + " in the header, which has " + headerNames(header) +
            hintAboutSeparators(header, options_.separator);
  return std::nullopt;
}
// Both callers set width_ before calling this. In CSV mode answerFields_ is built once and reused
// for every file. In JSON mode it is rebuilt only when the added names differ from the previous
// file's.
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
    answerFields_.emplace_back(placer_, options_.format, added, first, options_.calling);
  }
}

void TableRows::writeRow(const CsvRecord& record, std::string& out) {
  const std::size_t width = *width_;
  const std::size_t fieldCount = record.size();
  const bool json = options_.format == RowFormat::kJson;
  // A number column beyond a short record reads as empty, and so does each missing table field
  // below, so the row keeps the header's width.
  const auto numberIn = [&](std::size_t k) {
    const std::size_t column = numberColumns_[k];
    return column < fieldCount ? record.field(column) : std::string_view();
  };
  // The numbers are read first and their table slots asked for, so that the
  // slots come from memory while the record's own fields are written.
  readings_.clear();
  // readings_ is a member that is cleared for each row and reused, and it holds one reading for
  // each number column, in -c order.
  for (std::size_t k = 0; k < numberColumns_.size(); ++k) {
    readings_.push_back(readWrittenNumber(numberIn(k)));
    placer_.prefetch(readings_.back());
  }
  if (json) out += '{';
  for (std::size_t i = 0; i < width; ++i) {
    if (i > 0) out += ',';
    const std::string_view field = i < fieldCount ? record.field(i) : "";
    if (json) {
      appendJsonMember(out, names_.input[i], field);
    } else {
      appendCsvField(out, field);
    }
  }
  const RowMoment moment = momentOf(record);
  for (std::size_t k = 0; k < numberColumns_.size(); ++k) {
    // Each column's answer is given the same RowMoment, so every answer in a row uses one instant
    // and one postal zone.
    answerFields_[k].append(numberIn(k), readings_[k], out, tally_, &moment);
  }
  const std::string_view rowEnd = json ? "}\n" : "\n";
  if (fieldCount <= width) {
    out += rowEnd;
    return;
  }

  // The fields past the width are kept after the answers. In JSON they are named by their column
  // number through freeName; for example, with a width of 3, fields 4 and 5 become members "4" and
  // "5", or "4_2" if "4" is already taken.
  reportAt(record.line,
           std::to_string(fieldCount) + " fields, " +
               (options_.header ? "the header " : "the first record ") + std::to_string(width) +
               ": the rest follow the answer");
  // This is a copy so that names picked for one row's extra fields are not carried into later
  // rows.
  std::set<std::string> taken = names_.taken;
  for (std::size_t i = width; i < fieldCount; ++i) {
    out += ',';
    if (json) {
      appendJsonMember(out, freeName(std::to_string(i + 1), taken), record.field(i));
    } else {
      appendCsvField(out, record.field(i));
    }
  }
  out += rowEnd;
}

RowMoment TableRows::momentOf(const CsvRecord& record) {
  // The instant defaults to the run's options_.calling.at.
  RowMoment moment{options_.calling.at, {}};
  const auto field = [&](std::size_t column) {
    return column < record.size() ? record.field(column) : std::string_view();
  };
  if (atColumn_) {
    const std::string_view written = field(*atColumn_);
    const InstantReading reading = readInstant(written, options_.atZone);
    if (reading.problem == InstantProblem::kNone) {
      moment.at = reading.instant;
    } else {
      // An instant that cannot be read clears the instant, which leaves this row's time fields
      // empty; the row is still written.
      moment.at.reset();
      reportAt(record.line,
               *options_.atColumn + " \"" + std::string(written) +
                   "\": " + std::string(describe(reading.problem)) + "; its time fields are empty");
    }
  }
  // A postal column is used only when a table of ZIP zones was loaded.
  if (postalColumn_ && options_.postalZones != nullptr) {
    moment.zone = options_.postalZones->zoneOf(field(*postalColumn_));
  }
  return moment;
}

// Every report increases reports_. reportLossAt also increases losses_, and reportFileSkipped
// increases both and sets skipping_ until the next startFile.
void TableRows::reportAt(std::uint64_t line, std::string_view what) {
  ++reports_;
  report_(fileName_ + ":" + std::to_string(line) + ": " + std::string(what));
}

void TableRows::reportLossAt(std::uint64_t line, std::string_view what) {
  ++losses_;
  reportAt(line, what);
}

void TableRows::reportFileSkipped(std::string_view what) {
  ++reports_;
  ++losses_;
  report_(fileName_ + ": " + std::string(what) + "; file skipped");
  skipping_ = true;
}

}  // namespace telgeo::placing
