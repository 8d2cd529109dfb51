// The shipped table: it builds without a complaint, dumps back as its own
// expansion, and real numbers give the texts of the source.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "format/data_format.h"
#include "tests/support/case_name.h"
#include "tests/support/process.h"

namespace telgeo::testing {
namespace {

const std::string kTablePath = std::string(TELGEO_SOURCE_DIR) + "/data/nanp.csv";

class ShippedTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pairDir = new TempDir;
    built = new RunResult(run(TELGEO_BUILD_PROGRAM, {"-o", pairDir->path(), kTablePath}));
  }
  static void TearDownTestSuite() {
    delete built;
    delete pairDir;
  }
  static TempDir* pairDir;
  static RunResult* built;
};

TempDir* ShippedTable::pairDir = nullptr;
RunResult* ShippedTable::built = nullptr;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TEST_F(ShippedTable, BuildsWithoutErrorOrWarning) {
  EXPECT_EQ(built->status, 0) << built->err;
  EXPECT_EQ(lines(built->err).size(), 1u) << "only the summary line: " << built->err;
}

// Every six-digit key that a prefix of the table covers, with the row of its
// longest prefix: what the dump must give back.  The shipped table needs no
// CSV quoting, so its rows are split at commas.
TEST_F(ShippedTable, DumpsBackAsItsExpansion) {
  ASSERT_EQ(built->status, 0);
  std::vector<std::string> table = lines(readFile(kTablePath));
  ASSERT_FALSE(table.empty());
  ASSERT_EQ(table.front(), "prefix,place,code");
  std::map<std::string, std::string> textByPrefix;
  for (std::size_t i = 1; i < table.size(); ++i) {
    const auto comma = table[i].find(',');
    ASSERT_EQ(table[i].find('"'), std::string::npos) << table[i];
    textByPrefix[table[i].substr(0, comma)] = table[i].substr(comma);
  }
  std::string expected = "prefix,place,code\n";
  char key[8];
  for (int k = 0; k < 1000000; ++k) {
    snprintf(key, sizeof key, "%06d", k);
    for (int length = format::kKeyDigits; length >= 3; --length) {
      const auto row = textByPrefix.find(std::string(key, static_cast<std::size_t>(length)));
      if (row != textByPrefix.end()) {
        expected += key + row->second + "\n";
        break;
      }
    }
  }
  RunResult dumped = run(TELGEO_DUMP_PROGRAM, {"-d", pairDir->path()});
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.err, "");
  EXPECT_TRUE(dumped.out == expected) << "the dump differs from the table's expansion";
}

struct Known {
  const char* name;
  std::vector<std::string> args;
  std::string shown;  // what follows " Location = "
};

void PrintTo(const Known& k, std::ostream* out) { *out << k.name; }

class KnownNumbers : public ShippedTable, public ::testing::WithParamInterface<Known> {};

TEST_P(KnownNumbers, GiveTheSourcesTexts) {
  ASSERT_EQ(built->status, 0);
  RunResult result = run(TELGEO_LOOKUP_PROGRAM, GetParam().args, {.directory = pairDir->path()});
  EXPECT_EQ(result.out, "\r\n Location = " + GetParam().shown + "\r\n\r\n");
  EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, KnownNumbers,
    ::testing::Values(Known{"NewYork", {"212", "555"}, "New York  NY"},
                      Known{"Negril", {"(876) 957-1234"}, "Negril    JM"},
                      Known{"JamaicaByCountry", {"876-200"}, "Jamaica   JM"},
                      Known{"BahamasByCountry", {"242", "200"}, "Bahamas   BS"},
                      Known{"CutTo10", {"242302"}, "New Provid BS"},
                      Known{"Accented", {"418 269"}, "Gaspé     QC"},
                      Known{"AccentedAndCut", {"418", "484"}, "Saint-Éphr QC"},
                      Known{"AccentedInside", {"250-672"}, "Barrière  BC"},
                      Known{"WholeAreaCode", {"250", "999"}, "British Co BC"},
                      // Area codes new in the 2026 source: a lone state name coded from the
                      // same name elsewhere, a city, a lone name coded from the importer's
                      // fallback table.  Then 437, which now names a city instead of its
                      // province, and an exchange of 340 that a new entry takes from the
                      // country row of the U.S. Virgin Islands.
                      Known{"NewAreaCodeLoneName", {"645", "200"}, "Florida   FL"},
                      Known{"NewAreaCodeCity", {"728-555"}, "Palm Beach FL"},
                      Known{"NewAreaCodeFallbackCode", {"257 300"}, "British Co BC"},
                      Known{"RenamedAreaCode", {"437", "200"}, "Toronto   ON"},
                      Known{"OtherCountryCloserEntry", {"340 206"}, "St. Croix VI"}),
    CaseName());

TEST_F(ShippedTable, UnassignedExchangesAreNotFound) {
  for (const char* number : {"212055", "876155"}) {
    RunResult result = run(TELGEO_LOOKUP_PROGRAM, {number}, {.directory = pairDir->path()});
    EXPECT_EQ(result.out, "\r\n Not Found in Index File \r\n") << number;
  }
}

}  // namespace
}  // namespace telgeo::testing
