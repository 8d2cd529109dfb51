// What tel-geo-serve reads of a request besides HTTP: percent-encoding,
// queries, media types, lines.  The routes themselves are tested end to end
// (serve_routes_test.py).
#include "tools/tel-geo-serve/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

using placing::HttpError;

// One percent-decoding case. form chooses whether '+' decodes to a blank, and decoded goes unused
// when refused is set, since a refusal is checked only as a thrown HttpError.
struct DecodingCase {
  std::string name;
  std::string encoded;
  bool form;            // '+' is a blank
  std::string decoded;  // empty with `refused`
  bool refused = false;
};

class PercentDecoded : public ::testing::TestWithParam<DecodingCase> {};

TEST_P(PercentDecoded, GivesTheBytesOrRefuses) {
  const DecodingCase& tested = GetParam();
  if (tested.refused) {
    EXPECT_THROW(placing::percentDecoded(tested.encoded, tested.form), HttpError);
  } else {
    EXPECT_EQ(placing::percentDecoded(tested.encoded, tested.form), tested.decoded);
  }
}

// '+' stays itself in a path and becomes a blank only in a form. "%00%FF" needs the two-argument
// std::string so that the NUL byte is kept. A percent sign without two hexadecimal digits after it
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PercentDecoded,
    ::testing::Values(DecodingCase{"Plain", "2125550100", false, "2125550100"},
                      DecodingCase{"Escapes", "%28212%29%20555-0100", false, "(212) 555-0100"},
                      DecodingCase{"EitherCase", "%2f%2F", false, "//"},
                      DecodingCase{"PlusInAPath", "+1%20212", false, "+1 212"},
                      DecodingCase{"PlusInAForm", "+1+212", true, " 1 212"},
                      DecodingCase{"AnyByte", "%00%FF", false, std::string("\0\xff", 2)},
                      DecodingCase{"NotHexadecimal", "%G0", false, "", true},
                      DecodingCase{"CutShort", "212%2", false, "", true},
                      DecodingCase{"PercentLast", "212%", false, "", true}),
    CaseName());

// The path keeps its escapes, while the query is split on '&' and decoded as a form. So "1+2"
// becomes "1 2", the empty pair between "&&" is dropped, and "x" without '=' gets an empty value.
// The absolute form and "*" are refused.
TEST(RequestTarget, SplitsThePathFromTheDecodedQuery) {
  const placing::Target target =
      placing::readTarget("/v1/numbers/a%2Fb?fields=place,code&&at=1+2&x");
  EXPECT_EQ(target.path, "/v1/numbers/a%2Fb");  // decoded by the route, which knows its parts
  const std::vector<std::pair<std::string, std::string>> query = {
      {"fields", "place,code"}, {"at", "1 2"}, {"x", ""}};
  EXPECT_EQ(target.query, query);
  EXPECT_THROW(placing::readTarget("http://host/v1/fields"), HttpError);
  EXPECT_THROW(placing::readTarget("*"), HttpError);
}

TEST(RequestMediaTypes, NameTheBodyFormsAndRefuseOtherCharsets) {
  using placing::BodyForm;
  EXPECT_EQ(placing::bodyFormOf("application/json"), BodyForm::kJson);
  EXPECT_EQ(placing::bodyFormOf("Application/JSON; charset=UTF-8"), BodyForm::kJson);
  EXPECT_EQ(placing::bodyFormOf("text/plain;charset=\"utf-8\""), BodyForm::kText);
  EXPECT_EQ(placing::bodyFormOf("text/csv; header=present"), BodyForm::kCsv);
  EXPECT_EQ(placing::bodyFormOf("text/plain; charset=iso-8859-1"), std::nullopt);
  EXPECT_EQ(placing::bodyFormOf("application/xml"), std::nullopt);
  EXPECT_EQ(placing::bodyFormOf(""), std::nullopt);
  EXPECT_TRUE(placing::acceptsCsv("text/csv"));
  EXPECT_TRUE(placing::acceptsCsv("application/json;q=0.9, TEXT/CSV;q=0.5"));
  EXPECT_FALSE(placing::acceptsCsv("text/csv;q=0"));
  EXPECT_FALSE(placing::acceptsCsv("text/csv;q=0.000"));
  EXPECT_FALSE(placing::acceptsCsv("*/*"));
  EXPECT_FALSE(placing::acceptsCsv(""));
}

// \n, \r\n and a lone \r each end a line, and an empty line in the middle is kept. A last line
// needs no ending, and an ending at the very end adds no empty line. More lines than the count
// throw HttpError with the payload-too-large status.
TEST(RequestLines, EndAsTheBatchEndsThemWithinTheCount) {
  const std::vector<std::string_view> lines = placing::readLines("a\nb\r\nc\rd\n\ne", 10);
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(placing::readLines("a\n", 1), std::vector<std::string_view>{"a"});
  EXPECT_TRUE(placing::readLines("", 1).empty());
  try {
    placing::readLines("a\nb\n", 1);
    ADD_FAILURE() << "two lines passed a count of one";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), placing::kStatusPayloadTooLarge);
  }
}

TEST(RequestText, IsUtf8OrNot) {
  // Two- and three-byte sequences pass as whole characters.
  EXPECT_TRUE(placing::isUtf8("(212) 555-0100 \xef\xbc\x92 Gasp\xc3\xa9"));
  EXPECT_FALSE(placing::isUtf8("212\xff"));
  EXPECT_FALSE(placing::isUtf8("212\xc3"));       // cut short at the end
  EXPECT_FALSE(placing::isUtf8("\xc0\xaf"));      // overlong
  EXPECT_FALSE(placing::isUtf8("\xed\xa0\x80"));  // a surrogate
}

}  // namespace
}  // namespace telgeo::testing
