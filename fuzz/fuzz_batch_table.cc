// tel-geo-batch's CSV mode over arbitrary tables: one row for every record,
// whatever the quoting, the line ends and the widths, with or without a
// header, as CSV or JSON, in UTF-8 or UTF-16, with records past the most a
// record may hold, fed in two pieces cut anywhere.  The records are
// counted by a second reading of the rules, a field at a time instead of a
// byte at a time; the rows by the line ends of the output that lie outside
// quotes (JSON escapes every line end inside a string).
//   input: a flags byte (bit 0: JSON, bit 1: no header), a byte that places
//          the cut (its share of 256), then the table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/model.h"
#include "tools/placing/placer.h"
#include "tools/program/report.h"
#include "tools/tables/answer_table.h"
#include "tools/tel-geo-batch/input_text.h"
#include "tools/tel-geo-batch/table_rows.h"

namespace telgeo::fuzz {
namespace {

// A table that places two area codes, one of them with a place that needs
// quoting in CSV.
const placing::Placer& table() {
  static const placing::Placer placer = [] {
    placing::AnswerTableReader reader;
    reader.feed(
        "prefix,place,code,time_zone\n212,New York,NY,America/New_York\n"
        "876,\"King, \"\"J\"\"\",JM,\n");
    placing::AnswerTable answers = reader.finish();
    if (!answers.problems.empty()) {
      std::fprintf(stderr, "fuzz_batch_table: the table has problems\n");
      std::abort();
    }
    return placing::placerOf(std::move(answers));
  }();
  return placer;
}

// The fields a column of numbers gets by default.
const std::vector<placing::Field> kAnswerFields = {placing::Field::kE164,
                                                   placing::Field::kPlace,
                                                   placing::Field::kCode,
                                                   placing::Field::kCountry,
                                                   placing::Field::kTimeZone,
                                                   placing::Field::kKind,
                                                   placing::Field::kStatus};

// The most a record may hold here: small, so that cut records and quotes
// taken for stray ones are common.
constexpr std::size_t kMostRecordBytes = 64;

// The input as text: a byte order mark decides, as the batch reads files.
// UTF-16 is decoded here a code unit at a time, each unit or pair that is
// not UTF-16 (a lone surrogate, an odd last byte) as U+FFFD; NUL bytes are
// dropped, as the CSV reader drops them.
std::string textOf(std::string_view input) {
  std::string text;
  const bool little = input.starts_with("\xFF\xFE");
  if (!little && !input.starts_with("\xFE\xFF")) {
    if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
    for (const char c : input) {
      if (c != '\0') text += c;
    }
    return text;
  }
  input.remove_prefix(2);
  const auto unitAt = [&](std::size_t at) -> std::uint32_t {
    const auto a = static_cast<std::uint8_t>(input[at]);
    const auto b = static_cast<std::uint8_t>(input[at + 1]);
    return little ? a | b << 8 : b | a << 8;
  };
  const auto add = [&text](std::uint32_t cp) {
    if (cp != 0) appendUtf8(text, cp);
  };
  std::size_t at = 0;
  while (at + 2 <= input.size()) {
    const std::uint32_t unit = unitAt(at);
    at += 2;
    if (unit >= 0xD800 && unit < 0xDC00 && at + 2 <= input.size()) {
      const std::uint32_t low = unitAt(at);
      if (low >= 0xDC00 && low < 0xE000) {
        add(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
        continue;
      }
    }
    add(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
  }
  if (at < input.size()) add(0xFFFD);
  return text;
}

// Fields: one quoted (to its closing quote, "" kept inside) and then
// unquoted text up to a comma or a line end, or unquoted text alone.  A
// record ends at a line end (CR LF as one) or at the end of the table.  A
// quote whose field does not close within kMostRecordBytes bytes after it
// (its closing quote counted) is read as a character, when more than that
// many bytes follow it.
struct RecordCount {
  std::size_t records = 0;
  bool firstIsEmpty = false;  // the first record is an empty line
};

// Where the quoted field that opens at `quote` ends: just past its closing
// quote, or the end of the table; npos when it is taken for a stray quote.
std::size_t quotedFieldEnd(std::string_view table, std::size_t quote) {
  for (std::size_t at = quote + 1;;) {
    const std::size_t next = table.find('"', at);
    if (next == std::string_view::npos) {
      return table.size() - (quote + 1) > kMostRecordBytes ? std::string_view::npos : table.size();
    }
    if (next + 1 < table.size() && table[next + 1] == '"') {
      at = next + 2;
      if (at - quote > kMostRecordBytes) break;
      continue;
    }
    if (next - quote <= kMostRecordBytes) return next + 1;
    break;
  }
  return table.size() - (quote + 1) > kMostRecordBytes ? std::string_view::npos : table.size();
}

RecordCount countRecords(std::string_view table) {
  RecordCount count;
  std::size_t at = 0;
  const auto lineEnd = [&](std::size_t i) { return table[i] == '\r' || table[i] == '\n'; };
  while (at < table.size()) {
    if (count.records == 0) count.firstIsEmpty = lineEnd(at);
    for (;;) {
      if (at < table.size() && table[at] == '"') {
        const std::size_t end = quotedFieldEnd(table, at);
        at = end == std::string_view::npos ? at + 1 : end;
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
  std::fprintf(stderr,
               "\n==== tel-geo fuzz finding: %s\n  table = \"%s\"\n%s",
               what,
               escaped(table).c_str(),
               more.c_str());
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

  const RecordCount expected = countRecords(textOf(input));
  std::size_t reports = 0;
  placing::TableRows placer(table(),
                            {{"1"},
                             kAnswerFields,
                             json ? placing::RowFormat::kJson : placing::RowFormat::kCsv,
                             header,
                             ',',
                             kMostRecordBytes},
                            [&reports](const std::string&) { ++reports; });
  std::string output;
  const auto feed = [&](std::string_view piece) { placer.feed(piece, output); };
  placing::InputText text;
  placer.startFile("table.csv");
  try {
    feed(text.take(input.substr(0, cut)));
    feed(text.take(input.substr(cut)));
    feed(text.finish());
    placer.finishFile(output);
  } catch (const placing::Failure& failure) {
    // Only a first record without a field has no column 1, and only a
    // header that names two columns "1" (or two alike but for blanks and
    // case) leaves -c 1 in doubt, which the refusal asks to resolve.
    const bool inDoubt =
        std::string_view(failure.what()).find("; give -c ") != std::string_view::npos;
    if ((!expected.firstIsEmpty && !inDoubt) ||
        failure.kind() != placing::FailureKind::kBadRequest || !output.empty()) {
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
    fault("not one row for every record",
          input,
          "  records = " + std::to_string(expected.records) + "\n  rows    = " +
              std::to_string(rows) + "\n  placed  = " + std::to_string(placer.tally().numbers()) +
              "\n  output  = \"" + escaped(output) + "\"\n");
  }
  if (placer.reports() != reports) fault("reports miscounted", input, "");
  // A row holds a record, the header's names and the padding, each byte at
  // most a JSON escape, and the answer: never more, whatever the input.
  std::size_t longestRow = 0;
  for (std::size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
    longestRow = std::max(longestRow, end - at);
  }
  constexpr std::size_t kMostRowBytes = 16 * kMostRecordBytes + 512;
  if (longestRow > kMostRowBytes) {
    fault("a row longer than a record may make",
          input,
          "  longest = " + std::to_string(longestRow) + "\n");
  }
  return 0;
}
