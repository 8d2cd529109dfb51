// tel-geo-batch's CSV mode over arbitrary tables: one row for every record,
// whatever the quoting, the line ends and the widths, with or without a
// header, as CSV or JSON, fed in two pieces cut anywhere.  The records are
// counted by a second reading of the rules, a field at a time instead of a
// byte at a time; the rows by the line ends of the output that lie outside
// quotes (JSON escapes every line end inside a string).
//   input: a flags byte (bit 0: JSON, bit 1: no header), a byte that places
//          the cut (its share of 256), then the table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/harness.h"
#include "tools/batch/table_rows.h"
#include "tools/placing/placer.h"
#include "tools/tables/answer_table.h"
#include "tools/program/report.h"

namespace telgeo::fuzz {
namespace {

// A table that places two area codes, one of them with a place that needs
// quoting in CSV.
const tools::Placer& table() {
  static const tools::Placer placer = [] {
    tools::TableReader reader(tools::TableKind::kWholeAnswers);
    reader.feed("prefix,place,code,time_zone\n212,New York,NY,America/New_York\n"
                "876,\"King, \"\"J\"\"\",JM,\n");
    tools::Table answers = reader.finish();
    if (!answers.problems.empty()) {
      std::fprintf(stderr, "fuzz_batch_table: the table has problems\n");
      std::abort();
    }
    return tools::placerOf(std::move(answers));
  }();
  return placer;
}

// The fields a column of numbers gets by default.
const std::vector<tools::Field> kAnswerFields = {
    tools::Field::kE164,     tools::Field::kPlace, tools::Field::kCode,
    tools::Field::kCountry,  tools::Field::kTimeZone, tools::Field::kKind,
    tools::Field::kStatus};

// Fields: one quoted (to its closing quote, "" kept inside) and then
// unquoted text up to a comma or a line end, or unquoted text alone.  A
// record ends at a line end (CR LF as one) or at the end of the table.
struct RecordCount {
  std::size_t records = 0;
  bool firstIsEmpty = false;  // the first record is an empty line
};

RecordCount countRecords(std::string_view table) {
  RecordCount count;
  std::size_t at = 0;
  const auto lineEnd = [&](std::size_t i) { return table[i] == '\r' || table[i] == '\n'; };
  while (at < table.size()) {
    if (count.records == 0) count.firstIsEmpty = lineEnd(at);
    for (;;) {
      if (at < table.size() && table[at] == '"') {
        for (++at;;) {
          const std::size_t quote = table.find('"', at);
          if (quote == std::string_view::npos) {
            at = table.size();
            break;
          }
          at = quote + 1;
          if (at < table.size() && table[at] == '"') {
            ++at;
            continue;
          }
          break;
        }
      }
      while (at < table.size() && table[at] != ',' && !lineEnd(at)) ++at;
      if (at < table.size() && table[at] == ',') {
        ++at;
        continue;
      }
      break;
    }
    ++count.records;
    if (at < table.size()) at += table.substr(at, 2) == "\r\n" ? 2 : 1;
  }
  return count;
}

// Every row ends with an LF: in CSV the LFs outside quotes, in JSON all of
// them, since a JSON string holds its line ends escaped.
std::size_t countRows(std::string_view output, bool json) {
  std::size_t rows = 0;
  bool quoted = false;
  for (char c : output) {
    if (c == '"' && !json) quoted = !quoted;
    if (c == '\n' && !quoted) ++rows;
  }
  return rows;
}

[[noreturn]] void fault(const char* what, std::string_view table, const std::string& more) {
  std::fprintf(stderr, "\n==== tel-geo fuzz finding: %s\n  table = \"%s\"\n%s", what,
               escaped(table).c_str(), more.c_str());
  std::abort();
}

}  // namespace
}  // namespace telgeo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo;
  using namespace telgeo::fuzz;
  if (size < 2) return 0;
  const bool json = (data[0] & 1) != 0;
  const bool header = (data[0] & 2) == 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t cut = input.size() * data[1] / 256;

  const RecordCount expected = countRecords(input);
  std::size_t reports = 0;
  tools::TableRows placer(table(),
                          {{"1"}, kAnswerFields, json ? tools::RowFormat::kJson : tools::RowFormat::kCsv,
                           header},
                          [&reports](const std::string&) { ++reports; });
  std::string output;
  placer.startFile("table.csv");
  try {
    placer.feed(input.substr(0, cut), output);
    placer.feed(input.substr(cut), output);
    placer.finishFile(output);
  } catch (const tools::Failure& failure) {
    // Only a first record without a field has no column 1.
    if (!expected.firstIsEmpty || failure.status() != tools::kExitUsage || !output.empty()) {
      fault("the table was refused", input, std::string("  why = ") + failure.what() + "\n");
    }
    return 0;
  }
  if (expected.firstIsEmpty) fault("a first record without fields was taken", input, "");

  const std::size_t headerRecords = header && expected.records > 0 ? 1 : 0;
  const std::size_t headerLines = header && !json && expected.records > 0 ? 1 : 0;
  const std::size_t rows = countRows(output, json);
  if (rows != expected.records - headerRecords + headerLines ||
      placer.tally().numbers() != expected.records - headerRecords) {
    fault("not one row for every record", input,
          "  records = " + std::to_string(expected.records) + "\n  rows    = " +
              std::to_string(rows) + "\n  placed  = " +
              std::to_string(placer.tally().numbers()) + "\n  output  = \"" + escaped(output) +
              "\"\n");
  }
  if (placer.reports() != reports) fault("reports miscounted", input, "");
  return 0;
}
