// CSV records read as the common readers of exports read them, with every
// irregularity told with its line, the same however the bytes are cut into
// pieces.
#include "tools/tel-geo-batch/csv_records.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

using placing::CsvIrregularity;

// Owned copy of one record as the reader reports it, so that records can outlive the callback and
// be compared with ==. Cases set it positionally: fields, line, irregularity, irregularityLine,
// nulLine, cutLine. The trailing members default to "nothing happened": a regular record is
// written as just {fields, line}.
struct Record {
  std::vector<std::string> fields;
  // The line the record starts on. A quoted field can run over several lines, so the lines of
  // later records can jump by more than one.
  std::uint64_t line = 1;
  CsvIrregularity irregularity = CsvIrregularity::kNone;
  std::uint64_t irregularityLine = 0;
  std::uint64_t nulLine = 0;
  // The line on which the record was cut for passing the reader's byte limit, or 0 if it was not
  // cut.
  std::uint64_t cutLine = 0;

  // The defaulted comparison checks every member in declaration order, so EXPECT_EQ catches a
  // wrong line or counter as well as wrong fields.
  bool operator==(const Record&) const = default;
};

// Builds an owned Record from a CsvRecord, reading its fields through size() and field(i).
Record kept(const placing::CsvRecord& record) {
  Record kept{{},
              record.line,
              record.irregularity,
              record.irregularityLine,
              record.nulLine,
              record.cutLine};
  // Each field is constructed into a std::string of its own, so the copy holds its own bytes.
  for (std::size_t i = 0; i < record.size(); ++i) kept.fields.emplace_back(record.field(i));
  return kept;
}

// Lets gtest print a mismatched Record readably. The irregularity is shown as its underlying
// integer.
std::ostream& operator<<(std::ostream& out, const Record& record) {
  out << "line " << record.line << " [";
  for (const std::string& field : record.fields) out << '"' << field << "\" ";
  return out << "] irregularity " << static_cast<int>(record.irregularity) << " at line "
             << record.irregularityLine << ", NUL at line " << record.nulLine << ", cut at line "
             << record.cutLine;
}

// One input with the records it must yield. mostBytes is passed to the reader as its limit; the
// Bounded cases set it to 8. separator defaults to a comma.
struct Case {
  std::string name;
  std::string input;
  std::vector<Record> records;
  std::size_t mostBytes = placing::kDefaultMostRecordBytes;
  char separator = ',';
};

// Failure messages name the case rather than dumping its input bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The records of `input` given in pieces that end at each of `cuts`.
std::vector<Record> readInPieces(const Case& c, const std::vector<std::size_t>& cuts) {
  // cuts must be ascending and no larger than the input. Example: input "a,b" with cuts {1} is fed
  // as "a" and then ",b".
  const std::string& input = c.input;
  std::vector<Record> records;
  const auto keep = [&records](const placing::CsvRecord& record) {
    records.push_back(kept(record));
  };
  // A fresh reader for each call, so no state from an earlier way of cutting can leak into this
  // one.
  placing::CsvRecordReader reader(c.separator, c.mostBytes);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    reader.feed(std::string_view(input).substr(at, cut - at), keep);
    at = cut;
  }
  // The rest after the last cut. This is an empty piece when the last cut equals the input size.
  reader.feed(std::string_view(input).substr(at), keep);
  // finish() delivers whatever is still pending: a last record without a line end, such as
  // OneField's "a", or a quote never closed.
  reader.finish(keep);
  return records;
}

class CsvRecords : public ::testing::TestWithParam<Case> {};

// Every case must give the same records whole, with one cut at each position, and one byte at a
// time. Line ends, quotes and the byte limit must not depend on where a piece ends.
TEST_P(CsvRecords, WholeAndCutAnywhere) {
  const Case& c = GetParam();
  EXPECT_EQ(readInPieces(c, {}), c.records) << "read whole";
  // The range runs from 0 to size inclusive, so an empty first piece and an empty last piece are
  // both tried.
  for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
    EXPECT_EQ(readInPieces(c, {cut}), c.records) << "cut at " << cut;
  }
  std::vector<std::size_t> everyByte;
  // Cuts at 1 to size-1 give one-byte pieces. For an input of zero or one byte the list is empty,
  // and this repeats the whole read.
  for (std::size_t cut = 1; cut < c.input.size(); ++cut) everyByte.push_back(cut);
  EXPECT_EQ(readInPieces(c, everyByte), c.records) << "a byte at a time";
}

// Short aliases so the cases fit on a line.
constexpr auto kQuoteInside = CsvIrregularity::kQuoteInUnquotedField;
constexpr auto kTextAfter = CsvIrregularity::kTextAfterClosingQuote;
constexpr auto kNeverClosed = CsvIrregularity::kQuoteNeverClosed;
constexpr auto kNotClosedInTime = CsvIrregularity::kQuoteNotClosedInTime;
constexpr auto kNone = CsvIrregularity::kNone;

INSTANTIATE_TEST_SUITE_P(
    Regular, CsvRecords,
    ::testing::Values(
        Case{"Empty", "", {}}, Case{"OneField", "a", {{{"a"}, 1}}},
        Case{"Fields", "a,b,c\n", {{{"a", "b", "c"}, 1}}},
        Case{"EmptyFields", ",,\n", {{{"", "", ""}, 1}}},
        Case{"TrailingComma", "a,\n", {{{"a", ""}, 1}}},
        Case{"TrailingCommaAtTheEnd", "a,", {{{"a", ""}, 1}}},
        Case{"BlanksKept", " a , b \n", {{{" a ", " b "}, 1}}},
        Case{"Quoted", "\"a,b\",\"say \"\"hi\"\"\"\n", {{{"a,b", "say \"hi\""}, 1}}},
        Case{"EmptyQuoted", "\"\",x\n", {{{"", "x"}, 1}}},
        Case{"LineEndsInQuotes",
             "\"1\n2\r\n3\r4\",x\ny\n",
             {{{"1\n2\r\n3\r4", "x"}, 1}, {{"y"}, 5}}},
        Case{"LfCrLfAndLoneCr", "a\nb\r\nc\rd", {{{"a"}, 1}, {{"b"}, 2}, {{"c"}, 3}, {{"d"}, 4}}},
        Case{"EmptyLinesAreRecordsWithoutFields",
             "a\n\r\n\rb\n",
             {{{"a"}, 1}, {{}, 2}, {{}, 3}, {{"b"}, 4}}},
        Case{"CrThenCrLf", "a\r\r\nb", {{{"a"}, 1}, {{}, 2}, {{"b"}, 3}}},
        Case{"QuotedFieldAtTheEnd", "a,\"b\"", {{{"a", "b"}, 1}}},
        Case{"BytesPastAscii", "\xC3\xA9,\xFF\n", {{{"\xC3\xA9", "\xFF"}, 1}}}),
    CaseName());

// Each record reports one irregularity and the line where it occurred. OnlyTheFirstIsKept keeps
// kQuoteInside, although "c"d would also be text after a closing quote. A quote that is never
// closed takes the rest of the input into its field, and it replaces an earlier irregularity of
// the record, as QuoteNeverClosedOverAnEarlierIrregularity shows.
INSTANTIATE_TEST_SUITE_P(
    Irregular, CsvRecords,
    ::testing::Values(
        Case{"TextAfterClosingQuote",
             "1,\"a\" b,212\n2,ok\n",
             {{{"1", "a b", "212"}, 1, kTextAfter, 1}, {{"2", "ok"}, 2}}},
        Case{"QuoteInsideUnquotedField",
             "a\"b,c\nd\n",
             {{{"a\"b", "c"}, 1, kQuoteInside, 1}, {{"d"}, 2}}},
        Case{"QuoteAfterBlank", "x, \"a,b\"\n", {{{"x", " \"a", "b\""}, 1, kQuoteInside, 1}}},
        Case{"OnlyTheFirstIsKept", "a\"b,\"c\"d\n", {{{"a\"b", "cd"}, 1, kQuoteInside, 1}}},
        Case{"TextAfterQuoteOnALaterLine",
             "x\n\"a\nb\"c,d\n",
             {{{"x"}, 1}, {{"a\nbc", "d"}, 2, kTextAfter, 3}}},
        Case{"QuoteNeverClosed", "a\n\"b,c\nd\n", {{{"a"}, 1}, {{"b,c\nd\n"}, 2, kNeverClosed, 2}}},
        Case{"QuoteNeverClosedOverAnEarlierIrregularity",
             "a\"b,\"c\n",
             {{{"a\"b", "c\n"}, 1, kNeverClosed, 1}}},
        Case{"QuoteNeverClosedOpensLate",
             "a,\nb,\"\n\nc",
             {{{"a", ""}, 1}, {{"b", "\n\nc"}, 2, kNeverClosed, 2}}},
        Case{"LoneQuote", "\"", {{{""}, 1, kNeverClosed, 1}}}),
    CaseName());

// Memory bounded whatever the input: records of at most 8 bytes here, each
// field counting one for its separator.
INSTANTIATE_TEST_SUITE_P(
    Bounded, CsvRecords,
    ::testing::Values(
        Case{"FitsExactly", "abc,def\nx\n", {{{"abc", "def"}, 1}, {{"x"}, 2}}, 8},
        Case{"LongFieldCut",
             "abcdefghijk,2\nx\n",
             {{{"abcdefg"}, 1, kNone, 0, 0, 1}, {{"x"}, 2}},
             8},
        Case{"LaterFieldsDropped",
             "abc,def,ghi\nx",
             {{{"abc", "def"}, 1, kNone, 0, 0, 1}, {{"x"}, 2}},
             8},
        Case{"OnlySeparators",
             ",,,,,,,,,,,,\nx",
             {{{"", "", "", "", "", "", "", ""}, 1, kNone, 0, 0, 1}, {{"x"}, 2}},
             8},
        Case{"CutInsideQuotesOnALaterLine",
             "a,\"b\nc\nde\",f\ng",
             {{{"a", "b\nc\nd"}, 1, kNone, 0, 0, 3}, {{"g"}, 4}},
             8},
        // A quote that never closes costs one record, not the rest of the
        // input: the bytes after it are read again, the quote a character.
        Case{"StrayQuote",
             "1,\"2\n3,4\n5,6\n7,8\n9\n",
             {{{"1", "\"2"}, 1, kNotClosedInTime, 1},
              {{"3", "4"}, 2},
              {{"5", "6"}, 3},
              {{"7", "8"}, 4},
              {{"9"}, 5}},
             8},
        Case{"StrayQuoteAfterEscapedQuotes",
             "\"a\"\"b,c\nd\ne\nf\n",
             {{{"\"a\"\"b", "c"}, 1, kNotClosedInTime, 1}, {{"d"}, 2}, {{"e"}, 3}, {{"f"}, 4}},
             8},
        Case{"StrayQuoteOverAnEarlierIrregularity",
             "a\"b,\"1\n2\n3\n4\n5\n",
             {{{"a\"b", "\"1"}, 1, kNotClosedInTime, 1},
              {{"2"}, 2},
              {{"3"}, 3},
              {{"4"}, 4},
              {{"5"}, 5}},
             8},
        Case{"NeverClosedWithinTheLimitStillEndsTheInput",
             "a\"b,\"1\n2\n3\n4\n",
             {{{"a\"b", "1\n2"}, 1, kNeverClosed, 1, 0, 2}},
             8},
        Case{"TwoStrayQuotes",
             "\"1\n2\n3\n4\n5\n\"6\n7\n8\n9\n0\n",
             {{{"\"1"}, 1, kNotClosedInTime, 1},
              {{"2"}, 2},
              {{"3"}, 3},
              {{"4"}, 4},
              {{"5"}, 5},
              {{"\"6"}, 6, kNotClosedInTime, 6},
              {{"7"}, 7},
              {{"8"}, 8},
              {{"9"}, 9},
              {{"0"}, 10}},
             8},
        Case{"LongQuotedFieldThatCloses",
             "\"abcdefghij\"\n",
             {{{"\"abcdef"}, 1, kNotClosedInTime, 1, 0, 1}},
             8},
        Case{"QuotedFieldWithinTheLimit", "\"a\nb\",c\n", {{{"a\nb", "c"}, 1}}, 8}),
    CaseName());

// The inputs hold NUL bytes, so they are built with an explicit length. Otherwise they would end
// at the first NUL. NULs are removed from the fields: "a\0b" gives "ab". Even a line holding only
// a NUL still yields an empty record with nulLine set.
INSTANTIATE_TEST_SUITE_P(
    NulBytes, CsvRecords,
    ::testing::Values(
        Case{"Dropped", std::string("a\0b,c\nd\n", 8), {{{"ab", "c"}, 1, kNone, 0, 1}, {{"d"}, 2}}},
        Case{"FirstLineKept",
             std::string("a\n\"\0\n\0\",x\n", 10),
             {{{"a"}, 1}, {{"\n", "x"}, 2, kNone, 0, 2}}},
        Case{"AloneOnALine", std::string("\0\nb\n", 4), {{{}, 1, kNone, 0, 1}, {{"b"}, 2}}}),
    CaseName());

// With another separator the comma is plain text: "212,555" stays one field, and "b, c" keeps its
// comma and blank. Quotes still protect the separator itself, as in "x\ty".
INSTANTIATE_TEST_SUITE_P(Separators, CsvRecords,
                         ::testing::Values(Case{"Semicolon",
                                                "name;phone\n\"Ortiz; Ana\";212,555\n",
                                                {{{"name", "phone"}, 1},
                                                 {{"Ortiz; Ana", "212,555"}, 2}},
                                                placing::kDefaultMostRecordBytes,
                                                ';'},
                                           Case{"Tab",
                                                "a\tb, c\r\n\"x\ty\"\tz\r\n",
                                                {{{"a", "b, c"}, 1}, {{"x\ty", "z"}, 2}},
                                                placing::kDefaultMostRecordBytes,
                                                '\t'}),
                         CaseName());

// A reader starts afresh after finish(): the next input's lines count from 1.
TEST(CsvRecordsReuse, FinishStartsANewInput) {
  // Constructed with no arguments, unlike the parameterised cases.
  placing::CsvRecordReader reader;
  std::vector<Record> records;
  const auto keep = [&records](const placing::CsvRecord& record) {
    records.push_back(kept(record));
  };
  reader.feed("a\n\"open", keep);
  reader.finish(keep);
  reader.feed("b\r", keep);
  reader.feed("\nc", keep);
  reader.finish(keep);
  EXPECT_EQ(
      records,
      (std::vector<Record>{{{"a"}, 1}, {{"open"}, 2, kNeverClosed, 2}, {{"b"}, 1}, {{"c"}, 2}}));
}

}  // namespace
}  // namespace telgeo::testing
