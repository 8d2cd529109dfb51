/*
 * Looks up 212555, given as two arguments, against a one-record index and a one-block data file,
 * expecting the location line and status 0.
 */
#include <gtest/gtest.h>

#include "tests/lookup/pair_fixture.h"
#include "tests/support/process.h"

namespace telgeo::testing {

TEST(LookupSmoke, FindsOneKey) {
  TempDir dir;
  writeFile(dir.file("tel-geo.ndx"), indexRecord("212555", 0, 1));
  writeFile(dir.file("tel-geo.dat"), block(entry("New York\xF2NY")));
  RunResult result = run(TELGEO_LOOKUP_PROGRAM, {"212", "555"}, {.directory = dir.path()});
  EXPECT_EQ(result.out, "\r\n Location = New York  NY\r\n\r\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace telgeo::testing
