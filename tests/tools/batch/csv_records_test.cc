// CSV records read as the common readers of exports read them, with every
// irregularity told with its line, the same however the bytes are cut into
// pieces.
#include "tools/batch/csv_records.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

using tools::CsvIrregularity;

struct Record {
  std::vector<std::string> fields;
  std::uint64_t line = 1;
  CsvIrregularity irregularity = CsvIrregularity::kNone;
  std::uint64_t irregularityLine = 0;

  // Defaulted equality compares all four members, so a case fails on a wrong irregularity line
  // even when the fields match.
  bool operator==(const Record&) const = default;
};

// Lets gtest print whole records on a mismatch; the irregularity shows as its enum's integer
// value.
std::ostream& operator<<(std::ostream& out, const Record& record) {
  out << "line " << record.line << " [";
  for (const std::string& field : record.fields) out << '"' << field << "\" ";
  return out << "] irregularity " << static_cast<int>(record.irregularity) << " at line "
             << record.irregularityLine;
}

struct Case {
  std::string name;
  std::string input;
  std::vector<Record> records;
};

// Parameterized test output names a case by its name rather than by its input bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The records of `input` given in pieces that end at each of `cuts`.
std::vector<Record> readInPieces(const std::string& input, const std::vector<std::size_t>& cuts) {
  std::vector<Record> records;
  const auto keep = [&records](const tools::CsvRecord& record) {
    records.push_back({std::vector<std::string>(record.fields.begin(), record.fields.end()),
                       record.line, record.irregularity, record.irregularityLine});
  };
  tools::CsvRecordReader reader;
  std::size_t at = 0;
  // Each cut is where a piece ends, so cuts must rise and stay within the input: for "a,b" and
  // cuts {1}, the reader gets "a" and then ",b".
  for (std::size_t cut : cuts) {
    reader.feed(std::string_view(input).substr(at, cut - at), keep);
    at = cut;
  }
  reader.feed(std::string_view(input).substr(at), keep);
  // finish() hands over what no line end closed, such as "a" in OneField, and reports a quote
  // never closed, as in LoneQuote.
  reader.finish(keep);
  return records;
}

class CsvRecords : public ::testing::TestWithParam<Case> {};

// Every case must give the same records in three ways: read whole, cut once at each offset from 0
// to the size (so empty pieces at either end are fed too), and fed a byte at a time.
TEST_P(CsvRecords, WholeAndCutAnywhere) {
  const Case& c = GetParam();
  EXPECT_EQ(readInPieces(c.input, {}), c.records) << "read whole";
  for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
    EXPECT_EQ(readInPieces(c.input, {cut}), c.records) << "cut at " << cut;
  }
  std::vector<std::size_t> everyByte;
  // Cuts 1 to size-1 give one-byte pieces; an input of one byte or none gives no cuts, so it is
  // read whole again.
  for (std::size_t cut = 1; cut < c.input.size(); ++cut) everyByte.push_back(cut);
  EXPECT_EQ(readInPieces(c.input, everyByte), c.records) << "a byte at a time";
}

constexpr auto kQuoteInside = CsvIrregularity::kQuoteInUnquotedField;
constexpr auto kTextAfter = CsvIrregularity::kTextAfterClosingQuote;
constexpr auto kNeverClosed = CsvIrregularity::kQuoteNeverClosed;

INSTANTIATE_TEST_SUITE_P(
    Regular, CsvRecords,
    ::testing::Values(
        Case{"Empty", "", {}},
        Case{"OneField", "a", {{{"a"}, 1}}},
        Case{"Fields", "a,b,c\n", {{{"a", "b", "c"}, 1}}},
        Case{"EmptyFields", ",,\n", {{{"", "", ""}, 1}}},
        Case{"TrailingComma", "a,\n", {{{"a", ""}, 1}}},
        Case{"TrailingCommaAtTheEnd", "a,", {{{"a", ""}, 1}}},
        Case{"BlanksKept", " a , b \n", {{{" a ", " b "}, 1}}},
        Case{"Quoted", "\"a,b\",\"say \"\"hi\"\"\"\n", {{{"a,b", "say \"hi\""}, 1}}},
        Case{"EmptyQuoted", "\"\",x\n", {{{"", "x"}, 1}}},
        Case{"LineEndsInQuotes", "\"1\n2\r\n3\r4\",x\ny\n",
             {{{"1\n2\r\n3\r4", "x"}, 1}, {{"y"}, 5}}},
        Case{"LfCrLfAndLoneCr", "a\nb\r\nc\rd", {{{"a"}, 1}, {{"b"}, 2}, {{"c"}, 3}, {{"d"}, 4}}},
        Case{"EmptyLinesAreRecordsWithoutFields", "a\n\r\n\rb\n",
             {{{"a"}, 1}, {{}, 2}, {{}, 3}, {{"b"}, 4}}},
        Case{"CrThenCrLf", "a\r\r\nb", {{{"a"}, 1}, {{}, 2}, {{"b"}, 3}}},
        Case{"QuotedFieldAtTheEnd", "a,\"b\"", {{{"a", "b"}, 1}}},
        Case{"BytesPastAscii", "\xC3\xA9,\xFF\n", {{{"\xC3\xA9", "\xFF"}, 1}}}),
    CaseName());

// A record keeps one irregularity, the first, as OnlyTheFirstIsKept shows, except that a quote
// never closed replaces any earlier one. An unclosed quoted field takes the rest of the input,
// line ends included, and its irregularity line is where that quote opened.
INSTANTIATE_TEST_SUITE_P(
    Irregular, CsvRecords,
    ::testing::Values(
        Case{"TextAfterClosingQuote", "1,\"a\" b,212\n2,ok\n",
             {{{"1", "a b", "212"}, 1, kTextAfter, 1}, {{"2", "ok"}, 2}}},
        Case{"QuoteInsideUnquotedField", "a\"b,c\nd\n",
             {{{"a\"b", "c"}, 1, kQuoteInside, 1}, {{"d"}, 2}}},
        Case{"QuoteAfterBlank", "x, \"a,b\"\n", {{{"x", " \"a", "b\""}, 1, kQuoteInside, 1}}},
        Case{"OnlyTheFirstIsKept", "a\"b,\"c\"d\n", {{{"a\"b", "cd"}, 1, kQuoteInside, 1}}},
        Case{"TextAfterQuoteOnALaterLine", "x\n\"a\nb\"c,d\n",
             {{{"x"}, 1}, {{"a\nbc", "d"}, 2, kTextAfter, 3}}},
        Case{"QuoteNeverClosed", "a\n\"b,c\nd\n", {{{"a"}, 1}, {{"b,c\nd\n"}, 2, kNeverClosed, 2}}},
        Case{"QuoteNeverClosedOverAnEarlierIrregularity", "a\"b,\"c\n",
             {{{"a\"b", "c\n"}, 1, kNeverClosed, 1}}},
        Case{"QuoteNeverClosedOpensLate", "a,\nb,\"\n\nc",
             {{{"a", ""}, 1}, {{"b", "\n\nc"}, 2, kNeverClosed, 2}}},
        Case{"LoneQuote", "\"", {{{""}, 1, kNeverClosed, 1}}}),
    CaseName());

// A reader starts afresh after finish(): the next input's lines count from 1.
TEST(CsvRecordsReuse, FinishStartsANewInput) {
  tools::CsvRecordReader reader;
  std::vector<Record> records;
  const auto keep = [&records](const tools::CsvRecord& record) {
    records.push_back({std::vector<std::string>(record.fields.begin(), record.fields.end()),
                       record.line, record.irregularity, record.irregularityLine});
  };
  reader.feed("a\n\"open", keep);
  reader.finish(keep);
  reader.feed("b\r", keep);
  reader.feed("\nc", keep);
  reader.finish(keep);
  EXPECT_EQ(records, (std::vector<Record>{{{"a"}, 1},
                                          {{"open"}, 2, kNeverClosed, 2},
                                          {{"b"}, 1},
                                          {{"c"}, 2}}));
}

}  // namespace
}  // namespace telgeo::testing
