// The strict CSV records under the place tables: each with the line where it
// starts, faults as records of their own, the same however the bytes are
// cut, and an exception from the records' reader carried out past libcsv.
#include "tools/tables/strict_csv_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

// A record as "LINE: field|field|..." (with "+N" for fields counted but not
// kept), or "LINE! fault", which gtest compares and prints.
std::string shown(const placing::StrictCsvRecord& record) {
  std::string text = std::to_string(record.line);
  if (!record.fault.empty()) return text + "! " + std::string(record.fault);
  text += ":";
  for (std::size_t i = 0; i < record.ends.size(); ++i) {
    text += (i == 0 ? " " : "|") + std::string(record.field(i));
  }
  if (record.fieldCount > record.ends.size()) {
    text += " +" + std::to_string(record.fieldCount - record.ends.size());
  }
  return text;
}

// Feeds the bytes in pieces of `piece` bytes (0: all at once).
std::vector<std::string> recordsOf(const std::string& bytes, std::size_t piece = 0,
                                   std::size_t fieldsKept = 3) {
  std::vector<std::string> records;
  placing::StrictCsvReader reader(fieldsKept, [&records](const placing::StrictCsvRecord& record) {
    records.push_back(shown(record));
  });
  if (piece == 0) piece = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(std::string_view(bytes).substr(at, piece));
  }
  reader.finish();
  return records;
}

const std::string kQuoteFault = "a quote inside an unquoted field, or text after a closing quote";
const std::string kOpenQuoteFault = "unterminated quote: the field runs to the end of the table";

struct Case {
  std::string name;
  std::string input;
  std::vector<std::string> records;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class StrictCsv : public ::testing::TestWithParam<Case> {};

// Whole and in pieces of every size that cuts line ends and quotes apart.
TEST_P(StrictCsv, GivesEachRecordWithTheLineWhereItStarts) {
  const Case& c = GetParam();
  EXPECT_EQ(recordsOf(c.input), c.records);
  for (std::size_t piece : {1, 2, 3, 5}) {
    EXPECT_EQ(recordsOf(c.input, piece), c.records) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictCsv,
    ::testing::Values(
        Case{"Plain", "a,b,c\nd,e,f\n", {"1: a|b|c", "2: d|e|f"}},
        Case{"NoLineEndAtTheEnd", "a,b\nc,d", {"1: a|b", "2: c|d"}}, Case{"Nothing", "", {}},
        Case{"EmptyLinesAreSkippedButCounted", "\na\n\r\n\nb\n", {"2: a", "5: b"}},
        Case{"CrLfLineEnds", "a,b\r\nc,d\r\n", {"1: a|b", "2: c|d"}},
        Case{"LoneCarriageReturnStaysInItsField", "a\rb,c\n", {"1: a\rb|c"}},
        Case{"QuotedFieldsKeepSeparatorsQuotesAndBlanks",
             "\"a,\"\"b\"\"\", c ,\"\"\n",
             {"1: a,\"b\"| c |"}},
        Case{"FieldOverLinesStartsWhereItsRecordDoes",
             "x\n\"a\n\nb\",c\nd\n",
             {"1: x", "2: a\n\nb|c", "5: d"}},
        Case{"ByteOrderMarkDroppedBeforeTheFirstLineOnly",
             "\xEF\xBB\xBF"
             "a\n\xEF\xBB\xBF"
             "b\n",
             {"1: a",
              "2: \xEF\xBB\xBF"
              "b"}},
        Case{"FieldsPastTheKeptAreCounted", "a,b,c,d,e\n,\n", {"1: a|b|c +2", "2: |"}},
        Case{"QuoteInsideUnquotedFieldSkipsTheRestOfTheLine",
             "a\"b,c\nd\n",
             {"1! " + kQuoteFault, "2: d"}},
        Case{"TextAfterClosingQuote", "x\n\"a\"b\r\nd\r\n", {"1: x", "2! " + kQuoteFault, "3: d"}},
        Case{"FaultOnTheLaterLineOfARecord", "\"a\nb\"c,d\ne\n", {"1! " + kQuoteFault, "3: e"}},
        Case{"QuoteLeftOpenAtItsRecordsLine", "a\n\"b\nc\nd", {"1: a", "2! " + kOpenQuoteFault}}),
    CaseName());

TEST(StrictCsv, FieldsRunTogetherAsOneKey) {
  std::string key;
  placing::StrictCsvReader reader(
      3, [&key](const placing::StrictCsvRecord& record) { key = record.fields(1, 2); });
  reader.feed("a,\"b,\",c\n");
  reader.finish();
  EXPECT_EQ(key, std::string("b,\0c", 4));
}

// libcsv's C frames lie between the reader and the records' reader: an
// exception must not pass through them, yet must still reach the caller.
TEST(StrictCsv, AnExceptionFromTheRecordsReaderReachesTheCaller) {
  const auto throwingOn = [](std::size_t line) {
    return [line](const placing::StrictCsvRecord& record) {
      if (record.line == line) throw std::runtime_error("record " + std::to_string(line));
    };
  };
  {
    placing::StrictCsvReader reader(3, throwingOn(2));
    EXPECT_THROW(reader.feed("a\nb\nc\n"), std::runtime_error);
  }
  {
    // The last record, without a line end, is handed over by finish.
    placing::StrictCsvReader reader(3, throwingOn(2));
    reader.feed("a\nb");
    EXPECT_THROW(reader.finish(), std::runtime_error);
  }
  {
    placing::StrictCsvReader reader(3, throwingOn(1));
    EXPECT_THROW(reader.feed("a\"b\n"), std::runtime_error);
  }
}

}  // namespace
}  // namespace telgeo::testing
