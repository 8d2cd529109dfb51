#include "tools/batch/table_rows.h"

#include <utility>

#include "tools/program/report.h"
#include "tools/program/text_output.h"

namespace telgeo::tools {
namespace {

// The column number `text` spells (from 1), if it spells one.
std::optional<std::size_t> columnNumber(std::string_view text) {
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

std::string freeName(const std::string& name, std::set<std::string>& taken) {
  std::string free = name;
  for (int suffix = 2; taken.contains(free); ++suffix) free = name + "_" + std::to_string(suffix);
  taken.insert(free);
  return free;
}

ColumnNames nameColumns(std::span<const std::string> header) {
  ColumnNames names;
  for (const std::string& name : header) names.input.push_back(freeName(name, names.taken));
  // Plain CSV keeps the header as it is, so the added names must be free of
  // every name it holds, not only of the JSON members'.
  for (const std::string& name : header) names.taken.insert(name);
  names.added.place = freeName("place", names.taken);
  names.added.code = freeName("code", names.taken);
  names.added.status = freeName("status", names.taken);
  return names;
}

TableRows::TableRows(const Placer& placer, TableRowsOptions options, Reporter report)
    : placer_(placer), options_(std::move(options)), report_(std::move(report)) {
  if (!options_.header && !columnNumber(options_.column)) {
    fail("without a header, the column must be a number from 1, not " + options_.column,
         kExitUsage);
  }
}

void TableRows::startFile(const std::string& name) {
  fileName_ = name;
  layoutRead_ = false;
  skipping_ = false;
}

void TableRows::feed(std::string_view bytes, std::string& out) {
  reader_.feed(bytes, [&](const CsvRecord& record) { take(record, out); });
}

void TableRows::finishFile(std::string& out) {
  reader_.finish([&](const CsvRecord& record) { take(record, out); });
}

void TableRows::take(const CsvRecord& record, std::string& out) {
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
    if (!width_) takeFirstRecordWidth(record);
  }
  writeRow(record, out);
}

void TableRows::takeHeader(const CsvRecord& record, std::string& out) {
  const std::optional<std::size_t> column = findColumn(record.fields);
  if (!column) {
    const std::string what = "no column " + options_.column + " in the header";
    // Before the first row the whole run stops; later, the file is skipped.
    if (!firstHeader_) fail(fileName_ + ": " + what, kExitUsage);
    reportFile(what + "; file skipped");
    skipping_ = true;
    return;
  }
  const std::vector<std::string> header(record.fields.begin(), record.fields.end());
  if (!firstHeader_) {
    firstHeader_ = header;
    firstFileName_ = fileName_;
    useNames(nameColumns(header));
    if (options_.format == RowFormat::kCsv) {
      for (const std::string& name : header) {
        appendCsvField(out, name);
        out += ',';
      }
      appendCsvField(out, names_.added.place);
      out += ',';
      appendCsvField(out, names_.added.code);
      out += ',';
      appendCsvField(out, names_.added.status);
      out += '\n';
    }
  } else {
    // CSV rows stand under the first file's header; JSON rows name their own.
    if (options_.format == RowFormat::kCsv && header != *firstHeader_) {
      reportFile("its header is not " + firstFileName_ + "'s; file skipped");
      skipping_ = true;
      return;
    }
    useNames(nameColumns(header));
  }
  width_ = header.size();
  columnIndex_ = *column;
}

void TableRows::takeFirstRecordWidth(const CsvRecord& record) {
  const std::size_t number = *columnNumber(options_.column);
  if (number > record.fields.size()) {
    fail(fileName_ + ": no column " + options_.column + " in the first record", kExitUsage);
  }
  width_ = record.fields.size();
  columnIndex_ = number - 1;
  useNames(nameColumns(columnNumbers(*width_)));
}

// The column whose header is the option's, else the column its number names.
std::optional<std::size_t> TableRows::findColumn(std::span<const std::string> header) const {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == options_.column) return i;
  }
  const std::optional<std::size_t> number = columnNumber(options_.column);
  if (number && *number <= header.size()) return *number - 1;
  return std::nullopt;
}

void TableRows::useNames(ColumnNames names) {
  // CSV endings hold no names: one set of answers serves every file.
  const bool sameEndings = endings_ && (options_.format == RowFormat::kCsv ||
                                        (names.added.place == names_.added.place &&
                                         names.added.code == names_.added.code &&
                                         names.added.status == names_.added.status));
  names_ = std::move(names);
  if (!sameEndings) endings_.emplace(placer_, options_.format, names_.added);
}

void TableRows::writeRow(const CsvRecord& record, std::string& out) {
  const std::size_t width = *width_;
  const std::span<const std::string> fields = record.fields;
  const std::string_view number =
      columnIndex_ < fields.size() ? std::string_view(fields[columnIndex_]) : "";
  std::string_view ending = endings_->endingFor(number, tally_);
  const bool json = options_.format == RowFormat::kJson;
  if (json) out += '{';
  for (std::size_t i = 0; i < width; ++i) {
    if (i > 0) out += ',';
    const std::string_view field = i < fields.size() ? std::string_view(fields[i]) : "";
    if (json) {
      appendJsonMember(out, names_.input[i], field);
    } else {
      appendCsvField(out, field);
    }
  }
  // The ending starts with the comma that follows a field.
  if (width == 0) ending.remove_prefix(1);
  if (fields.size() <= width) {
    out += ending;
    return;
  }

  reportAt(record.line, std::to_string(fields.size()) + " fields, " +
                            (options_.header ? "the header " : "the first record ") +
                            std::to_string(width) + ": the rest follow the answer");
  const std::string_view rowEnd = json ? "}\n" : "\n";
  out += ending.substr(0, ending.size() - rowEnd.size());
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

void TableRows::reportAt(std::uint64_t line, std::string_view what) {
  ++reports_;
  report_(fileName_ + ":" + std::to_string(line) + ": " + std::string(what));
}

void TableRows::reportFile(std::string_view what) {
  ++reports_;
  report_(fileName_ + ": " + std::string(what));
}

}  // namespace telgeo::tools
