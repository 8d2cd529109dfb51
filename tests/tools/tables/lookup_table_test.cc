// Reading the lookup's place table: what libcsv gives, what the checks
// refuse, and the line each problem is reported at.
#include "tools/tables/lookup_table.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

// An expected problem: the line it must be reported at and a piece of its message, which the test
// looks for with find, so a case need not spell out the whole message.
struct Problem {
  std::size_t line;
  std::string what;  // a part of the message
};

struct Read {
  placing::LookupTable table;
  // The table's problems as pairs of line and message, which gtest compares
  // and prints.
  std::vector<std::pair<std::size_t, std::string>> problems;
};

// Feeds the bytes in pieces of `piece` bytes (0: all at once).
Read readText(const std::string& bytes, std::size_t piece = 0) {
  // The reader's finish() fills the table; the pairs are copied from its problems afterwards, so
  // gtest can compare two reads with one EXPECT_EQ.
  Read read;
  placing::LookupTableReader reader;
  // Turns "all at once" into one piece longer than the input, so the loop below feeds every byte
  // in a single call.
  if (piece == 0) piece = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    // substr stops at the end of the input, so the last piece may be shorter: 10 bytes in pieces
    // of 3 are fed as 3, 3, 3 and 1.
    reader.feed(std::string_view(bytes).substr(at, piece));
  }
  read.table = reader.finish();
  for (const auto& problem : read.table.problems) {
    read.problems.emplace_back(problem.line, problem.what);
  }
  return read;
}

// A row holds only an index into table.locations; this follows it and copies that location's
// characters into a string that can be compared.
std::string textOf(const placing::LookupTable& table, std::size_t row) {
  const auto& text = table.locations[table.rows[row].location];
  return std::string(text.begin(), text.end());
}

const std::string kHeader = "prefix,place,code\n";

struct Case {
  std::string name;
  std::string input;
  std::vector<Problem> problems;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class LookupTable : public ::testing::TestWithParam<Case> {};

// Problems must come in the expected order. Each one needs its exact line and a message containing
// the expected piece.
TEST_P(LookupTable, ReportsEachBadRowAtItsFirstLine) {
  const Case& c = GetParam();
  const Read read = readText(c.input);
  // ASSERT rather than EXPECT, so the loop below never indexes past the problems actually read; on
  // a mismatch every problem is printed.
  ASSERT_EQ(read.problems.size(), c.problems.size()) << ::testing::PrintToString(read.problems);
  for (std::size_t i = 0; i < c.problems.size(); ++i) {
    EXPECT_EQ(read.problems[i].first, c.problems[i].line) << read.problems[i].second;
    EXPECT_NE(read.problems[i].second.find(c.problems[i].what), std::string::npos)
        << "got: " << read.problems[i].second << "\nwanted: " << c.problems[i].what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupTable,
    ::testing::Values(
        Case{"GoodTable", kHeader + "201,New Jersey,NJ\n201200,Jersey Cit,NJ\n", {}},
        Case{"EmptyInput", "", {{1, "missing or wrong header"}}},
        Case{"MissingHeader", "201,New Jersey,NJ\n", {{1, "missing or wrong header"}}},
        Case{"WrongHeader",
             "prefix,place,state\n201,New Jersey,NJ\n",
             {{1, "the first line must be prefix,place,code"}}},
        Case{"LettersInPrefix",
             kHeader + "201,A,NJ\n2O1,B,NJ\n",
             {{3, "prefix \"2O1\" is not 3 to 6 digits"}}},
        Case{"PrefixTooShort", kHeader + "20,A,NJ\n", {{2, "prefix \"20\" is not 3 to 6 digits"}}},
        Case{"PrefixTooLong", kHeader + "2012001,A,NJ\n", {{2, "prefix \"2012001\""}}},
        Case{"EmptyPrefix", kHeader + ",A,NJ\n", {{2, "prefix \"\""}}},
        Case{"BlankBeforePrefix", kHeader + " 201,A,NJ\n", {{2, "prefix \" 201\""}}},
        Case{"DuplicatePrefixNamesTheFirstLine",
             kHeader + "201,A,NJ\n202,B,NJ\n201,C,NJ\n",
             {{4, "prefix 201 is given twice: first on line 2"}}},
        Case{"RowRefusedForItsPlaceStillGivesItsPrefix",
             kHeader + "201,ABCDEFGHIJK,NJ\n201,A,NJ\n",
             {{2, "place"}, {3, "prefix 201 is given twice: first on line 2"}}},
        Case{"PlaceAndCodeSeenBeforeLeaveThePrefixChecked",
             kHeader + "201,A,NJ\n2x2,A,NJ\n",
             {{3, "prefix \"2x2\""}}},
        Case{"FieldsCutElsewhereAreOtherFields",
             kHeader + "201,\"A,B\",NJ\n202,A,\"B,NJ\"\n",
             {{3, "code \"B,NJ\" is 4 characters long"}}},
        Case{"SameDigitsOfAnotherLengthAreNoDuplicate", kHeader + "201,A,NJ\n0201,B,NJ\n", {}},
        Case{"PlaceTooLong",
             kHeader + "201,ABCDEFGHIJK,NJ\n",
             {{2, "place \"ABCDEFGHIJK\" is 11 characters long; it must be 0 to 10"}}},
        Case{"TenAccentedLettersFit",
             kHeader + "418,\u00C9\u00E9\u00E8\u00EA\u00EB\u00E0\u00E2\u00E4\u00E7\u00EE,QC\n",
             {}},
        Case{"EmptyPlaceFits", kHeader + "418,,QC\n", {}},
        Case{"CodeTooShort",
             kHeader + "201,A,N\n",
             {{2, "code \"N\" is 1 character long; it must be exactly 2"}}},
        Case{"CodeTooLong", kHeader + "201,A,NYC\n", {{2, "code \"NYC\" is 3 characters long"}}},
        Case{"CodeEmpty", kHeader + "201,A,\n", {{2, "code \"\" is 0 characters long"}}},
        Case{"MissingColumn", kHeader + "201,NJ\n", {{2, "missing column"}}},
        Case{"ExtraColumn", kHeader + "201,A,NJ,X\n", {{2, "extra column"}}},
        Case{"LoneFieldOfBlanks", kHeader + "   \n", {{2, "missing column"}}},
        Case{"TabCannotBeStored", kHeader + "201,A\tB,NJ\n", {{2, "cannot be stored: U+0009"}}},
        Case{"NoBreakSpaceCannotBeStored",
             kHeader + "201,A\u00A0B,NJ\n",
             {{2, "cannot be stored: U+00A0"}}},
        Case{"GlyphOfAControlCannotBeStored",
             kHeader + "201,\u263A,NJ\n",
             {{2, "cannot be stored: U+263A"}}},
        Case{"InvalidUtf8CannotBeStored",
             kHeader + "418,Qu\xE9"
                       "bec,QC\n",
             {{2, "place is not valid UTF-8"}}},
        Case{"EveryProblemOfARow",
             kHeader + "2x1,ABCDEFGHIJK,N\n",
             {{2, "prefix"}, {2, "place"}, {2, "code"}}},
        Case{"QuoteInsideUnquotedField",
             kHeader + "201,A\"B,NJ\n202,ABCDEFGHIJK,NJ\n",
             {{2, "a quote inside an unquoted field"}, {3, "place"}}},
        Case{"TextAfterClosingQuote",
             kHeader + "201,\"A\"B,NJ\n",
             {{2, "text after a closing quote"}}},
        Case{"UnterminatedQuoteAtItsRowsLine",
             kHeader + "201,A,NJ\n202,\"B,NJ\n203,C,NJ\n",
             {{3, "unterminated quote"}}},
        Case{"FieldOverLinesReportedWhereItsRowStarts",
             kHeader + "201,\"A\nB\",NJ\n202,ABCDEFGHIJK,NJ\n",
             {{2, "cannot be stored: U+000A"}, {4, "place"}}},
        Case{"LoneCarriageReturnIsAControl", kHeader + "201,A\rB,NJ\n", {{2, "U+000D"}}},
        Case{"BlankLinesCount", kHeader + "\n201,A,NJ\n\r\n201,B,NJ\n", {{5, "first on line 3"}}},
        Case{"CrLfLineEnds",
             "prefix,place,code\r\n201,A,NJ\r\n202,ABCDEFGHIJK,NJ\r\n",
             {{3, "place"}}},
        Case{"ByteOrderMarkBeforeHeader", "\xEF\xBB\xBFprefix,place,code\n201,A,NJ\n", {}},
        Case{"NoRowsIsNotAProblemHere", kHeader, {}}),
    CaseName());

TEST(LookupTable, FieldsKeepQuotesBlanksAndAccents) {
  const Read read = readText(kHeader +
                             "212555,\"N, \"\"Y\"\"\",NY\n"
                             "201, A  ,NJ\n"
                             "418,\"Qu\u00E9bec\",QC\n"
                             "419,\"\",\"ON\"\n");
  ASSERT_TRUE(read.problems.empty());
  ASSERT_EQ(read.table.rows.size(), 4u);
  // A location is the place padded with blanks to 10 characters, then the 2-character code: "N,
  // \"Y\"" is 6 characters, so 4 blanks follow it.
  EXPECT_EQ(textOf(read.table, 0), "N, \"Y\"    NY");
  EXPECT_EQ(textOf(read.table, 1), " A        NJ");
  // The é takes one byte here, so "Québec" still counts as 6 of the 10 characters and gets 4
  // blanks.
  EXPECT_EQ(textOf(read.table, 2),
            "Qu\x82"
            "bec    QC");
  EXPECT_EQ(textOf(read.table, 3), "          ON");
  // The prefix is kept as a number together with its count of digits; that count is what keeps 201
  // and 0201 apart as two prefixes.
  EXPECT_EQ(read.table.rows[0].prefix, 212555u);
  EXPECT_EQ(read.table.rows[0].prefixDigits, 6);
  EXPECT_EQ(read.table.rows[1].line, 3u);
  EXPECT_EQ(read.table.rows[1].prefixDigits, 3);
  EXPECT_EQ(read.table.rowsRead, 4u);
}

// Rows 0, 1 and 3 share a single location; "Newark, DE" is a second one, so there are 2 locations
// for 4 rows.
TEST(LookupTable, EqualTextsAreKeptOnce) {
  const Read read =
      readText(kHeader + "201,Newark,NJ\n973,Newark,NJ\n302,Newark,DE\n862,\"Newark \",NJ\n");
  ASSERT_EQ(read.table.rows.size(), 4u);
  EXPECT_EQ(read.table.locations.size(), 2u);
  EXPECT_EQ(read.table.rows[0].location, read.table.rows[1].location);
  // Stored alike, as the place is padded with blanks.
  EXPECT_EQ(read.table.rows[0].location, read.table.rows[3].location);
}

// The locations are those of the good rows, numbered in order of first use.
TEST(LookupTable, ARefusedRowGivesNoLocation) {
  // The first row is refused for its prefix. "Bad prefix" is stored only for the third row, as
  // location 1 after "Kept"; if the refused row had added a location, it would have been location
  // 0.
  const Read read = readText(kHeader + "2x1,Bad prefix,NY\n212,Kept,NY\n213,Bad prefix,NY\n");
  ASSERT_EQ(read.table.rows.size(), 2u);
  ASSERT_EQ(read.table.locations.size(), 2u);
  EXPECT_EQ(textOf(read.table, 0), "Kept      NY");
  EXPECT_EQ(read.table.rows[0].location, 0u);
  // "Bad prefix" is exactly 10 characters, so no blanks come between it and the code.
  EXPECT_EQ(textOf(read.table, 1), "Bad prefixNY");
}

TEST(LookupTable, TheLastRowNeedsNoLineEnd) {
  // The quoted "B" and the row it ends are closed by the end of the input rather than by a line
  // end.
  const Read read = readText(kHeader + "201,A,NJ\n202,\"B\",NJ");
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.table.rows.size(), 2u);
}

TEST(LookupTable, PiecesOfAnySizeReadAlike) {
  // This holds five problems: the line feed in 202's place, 203's place being too long, the text
  // after 204's closing quote, 201 given again, and 206's unterminated quote. Québec reads without
  // a problem.
  const std::string input =
      "\xEF\xBB\xBFprefix,place,code\r\n201,\"N, \"\"Y\"\"\",NY\r\n\n"
      "202,\"A\nB\",NJ\n203,ABCDEFGHIJK,NJ\n204,\"x\"y,NJ\n205,Qu\u00E9bec,QC\n"
      "201,C,NJ\n206,\"open";
  const Read whole = readText(input);
  // Pieces of 1 to 3 bytes cut the byte order mark, the CR LF pairs and the two bytes of é. The
  // reader must carry such cut sequences over from one feed to the next.
  for (std::size_t piece : {1, 2, 3, 5, 17}) {
    const Read pieces = readText(input, piece);
    EXPECT_EQ(pieces.problems, whole.problems) << "pieces of " << piece;
    ASSERT_EQ(pieces.table.rows.size(), whole.table.rows.size()) << "pieces of " << piece;
    for (std::size_t row = 0; row < whole.table.rows.size(); ++row) {
      EXPECT_EQ(textOf(pieces.table, row), textOf(whole.table, row));
      EXPECT_EQ(pieces.table.rows[row].line, whole.table.rows[row].line);
    }
  }
  EXPECT_EQ(whole.problems.size(), 5u) << ::testing::PrintToString(whole.problems);
}

// A large table, read whole and in pieces of an odd size that cut rows and
// line ends everywhere, gives the same rows and the same problems in the
// same order.
TEST(LookupTable, ManyRowsReadAlikeInPieces) {
  std::string input = kHeader;
  for (int i = 0; i < 30000; ++i) {
    // This is i*7 % 30011, plus 100000. Since 7 does not divide 30011, every i below 30011 gives a
    // different six-digit prefix, so only the "123" rows repeat a prefix.
    const std::string prefix = std::to_string(100000 + i * 7 % 30011);
    // Each special case comes up about thirty times: text after a quote, a place that is too long,
    // "123" again (a duplicate after its first time) and a line feed inside a field. Together they
    // give more than 100 problems, checked below.
    switch (i % 997) {
      case 5:
        input += prefix + ",\"open\"x,NJ\n";
        break;
      case 9:
        input += prefix + ",ABCDEFGHIJK,NJ\n";
        break;
      case 13:
        input += "123,again,NJ\n";
        break;
      case 21:
        input += prefix + ",\"two\nlines\",NJ\n";
        break;
      default:
        // Ordinary rows end with CR LF and the special ones with LF alone, so the pieces cut both
        // kinds of line end.
        input += prefix + ",Place " + std::to_string(i % 300) + ",NJ\r\n";
    }
  }
  // The quote is never closed, so this final row runs to the end of the input and adds one more
  // problem.
  input += "777,\"never closed,NJ\n";
  const Read whole = readText(input);
  // No line here is as long as 4093 bytes, so each piece ends at a different point inside a row.
  const Read pieces = readText(input, 4093);
  EXPECT_EQ(pieces.problems, whole.problems);
  ASSERT_EQ(pieces.table.rows.size(), whole.table.rows.size());
  for (std::size_t row = 0; row < whole.table.rows.size(); ++row) {
    EXPECT_EQ(textOf(pieces.table, row), textOf(whole.table, row));
    EXPECT_EQ(pieces.table.rows[row].line, whole.table.rows[row].line);
    EXPECT_EQ(pieces.table.rows[row].prefix, whole.table.rows[row].prefix);
  }
  EXPECT_GT(whole.problems.size(), 100u);
  EXPECT_GT(whole.table.rows.size(), 29000u);
}

}  // namespace
}  // namespace telgeo::testing
