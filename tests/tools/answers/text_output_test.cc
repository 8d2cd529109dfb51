// CSV fields quoted exactly where they need it, whatever their length and
// wherever the byte that needs it stands: the check reads eight bytes at a
// time, with a last word that overlaps the one before it.
#include "tools/answers/text_output.h"

#include <gtest/gtest.h>

#include <string>

namespace telgeo::testing {
namespace {

std::string csvField(const std::string& field) {
  std::string out;
  placing::appendCsvField(out, field);
  return out;
}

TEST(CsvField, PlainFieldsOfEveryLengthStandAsTheyAre) {
  for (std::size_t length = 0; length <= 40; ++length) {
    // Bytes next to the ones that need quotes, and bytes past ASCII.
    std::string field;
    for (std::size_t i = 0; i < length; ++i) field += "+-!#\t\x0b\x0c\x80\xff 9"[i % 11];
    EXPECT_EQ(csvField(field), field) << "length " << length;
  }
}

TEST(CsvField, EachByteThatNeedsQuotesGetsThemAnywhere) {
  for (const char special : {',', '"', '\r', '\n'}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string field(length, '5');
        field[at] = special;
        std::string expected = "\"" + field + "\"";
        if (special == '"') expected.insert(at + 1, 1, '"');
        EXPECT_EQ(csvField(field), expected)
            << "byte " << static_cast<int>(special) << " at " << at << " of " << length;
      }
    }
  }
}

}  // namespace
}  // namespace telgeo::testing
