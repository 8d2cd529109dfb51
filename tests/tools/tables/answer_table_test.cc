// Reading a table of whole answers: the columns a header may add after the
// lookup's three, what each gives an answer, what the checks refuse, and the
// line each problem is reported at.
#include "tools/tables/answer_table.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

struct Read {
  placing::AnswerTable table;
  // The table's problems as pairs of line and message, which gtest compares
  // and prints.
  std::vector<std::pair<std::size_t, std::string>> problems;
};

Read readText(const std::string& bytes) {
  placing::AnswerTableReader reader;
  reader.feed(bytes);
  Read read{reader.finish(), {}};
  for (const auto& problem : read.table.problems) {
    read.problems.emplace_back(problem.line, problem.what);
  }
  return read;
}

// The answer of the table's row `row`.
const placing::Answer& answerOf(const Read& read, std::size_t row) {
  return read.table.answers[read.table.rows[row].answer];
}

const std::string kHeader = "prefix,place,code,country,time_zone,zone_source,kind\n";

struct ZoneSourceCase {
  std::string name;
  std::string input;
  std::string zoneSource;  // of the first row's answer, when the table is read
  std::vector<std::pair<std::size_t, std::string>> problems;  // else, whole messages
};

void PrintTo(const ZoneSourceCase& c, std::ostream* out) { *out << c.name; }

class AnswerTableZoneSource : public ::testing::TestWithParam<ZoneSourceCase> {};

TEST_P(AnswerTableZoneSource, ReadOrRefusedAtItsLine) {
  const ZoneSourceCase& c = GetParam();
  const Read read = readText(c.input);
  EXPECT_EQ(read.problems, c.problems);
  if (c.problems.empty()) {
    ASSERT_FALSE(read.table.rows.empty());
    EXPECT_EQ(answerOf(read, 0).zoneSource, c.zoneSource);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerTableZoneSource,
    ::testing::Values(
        ZoneSourceCase{"Exchange",
                       kHeader + "212555,New York,NY,US,America/New_York,exchange,\n",
                       "exchange",
                       {}},
        ZoneSourceCase{"AreaCode",
                       kHeader + "208,Idaho,ID,US,America/Boise America/Los_Angeles,area-code,\n",
                       "area-code",
                       {}},
        ZoneSourceCase{
            "EmptyWithAZone", kHeader + "212,New York,NY,US,America/New_York,,\n", "", {}},
        ZoneSourceCase{"EmptyWithoutAPlace", kHeader + "800,,,,,,toll-free\n", "", {}},
        // Any order of the added columns, as for the others.
        ZoneSourceCase{"AnywhereAfterTheLookupsColumns",
                       "prefix,place,code,zone_source,kind,time_zone\n"
                       "212,New York,NY,area-code,,America/New_York\n",
                       "area-code",
                       {}},
        // Tables written before the column, and those of one's own, are
        // read as they are: their answers say nothing of it.
        ZoneSourceCase{"NoColumn",
                       "prefix,place,code,country,time_zone,kind\n"
                       "212,New York,NY,US,America/New_York,\n",
                       "",
                       {}},
        ZoneSourceCase{"TheLookupsColumnsAlone", "prefix,place,code\n212,New York,NY\n", "", {}},
        ZoneSourceCase{"WithoutATimeZone",
                       kHeader + "212,New York,NY,US,America/New_York,exchange,\n"
                                 "213,Los Angeles,CA,US,,exchange,\n",
                       "",
                       {{3, "zone_source \"exchange\" is given without a time_zone"}}},
        ZoneSourceCase{"WithoutATimeZoneColumn",
                       "prefix,place,code,zone_source\n212,New York,NY,area-code\n",
                       "",
                       {{2, "zone_source \"area-code\" is given without a time_zone"}}},
        ZoneSourceCase{"WithoutAPlace",
                       kHeader + "800,,,,,exchange,toll-free\n",
                       "",
                       {{2, "zone_source \"exchange\" is given without a time_zone"}}},
        ZoneSourceCase{"AValueOfNoTable",
                       kHeader + "212,New York,NY,US,America/New_York,postcode,\n",
                       "",
                       {{2, "zone_source \"postcode\" is not exchange or area-code"}}},
        ZoneSourceCase{"AValueIsExact",
                       kHeader + "212,New York,NY,US,America/New_York,Exchange,\n"
                                 "213,Los Angeles,CA,US,America/Los_Angeles,area-code ,\n"
                                 "214,Dallas,TX,US,America/Chicago,area code,\n",
                       "",
                       {{2, "zone_source \"Exchange\" is not exchange or area-code"},
                        {3, "zone_source \"area-code \" is not exchange or area-code"},
                        {4, "zone_source \"area code\" is not exchange or area-code"}}},
        ZoneSourceCase{"ControlCharactersShownEscaped",
                       kHeader + "212,New York,NY,US,America/New_York,\"exchange\n\",\n",
                       "",
                       {{2, "zone_source \"exchange\\n\" is not exchange or area-code"}}},
        ZoneSourceCase{"NamedTwice",
                       "prefix,place,code,zone_source,time_zone,zone_source\n",
                       "",
                       {{1,
                         "missing or wrong header: the first line must be prefix,place,code, "
                         "then any of country, time_zone, zone_source and kind"}}}),
    CaseName());

// An answer is known by every field it has: two rows alike but for their
// zone source give two answers, and each field reaches its own member.
TEST(AnswerTable, TheZoneSourceIsPartOfTheAnswer) {
  const Read read = readText(kHeader +
                             "208,Idaho,ID,US,America/Boise,area-code,fixed-line\n"
                             "208201,Idaho,ID,US,America/Boise,exchange,fixed-line\n"
                             "208202,Idaho,ID,US,America/Boise,area-code,fixed-line\n");
  ASSERT_EQ(read.problems, (std::vector<std::pair<std::size_t, std::string>>{}));
  ASSERT_EQ(read.table.rows.size(), 3u);
  EXPECT_EQ(read.table.answers.size(), 2u);
  EXPECT_EQ(read.table.rows[0].answer, read.table.rows[2].answer);
  const placing::Answer expected{placing::Status::kFound,
                                 "Idaho",
                                 "ID",
                                 "US",
                                 "America/Boise",
                                 "fixed-line",
                                 std::string(placing::kZonesOfExchange)};
  EXPECT_EQ(answerOf(read, 1), expected);
  EXPECT_EQ(answerOf(read, 0).zoneSource, placing::kZonesOfAreaCode);
}

}  // namespace
}  // namespace telgeo::testing
