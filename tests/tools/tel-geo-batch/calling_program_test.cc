// tel-geo-batch's answers at an instant, run as users run it on the shipped
// table: the time fields for one instant and for each record's own, the
// windows narrowed for one state, a ZIP code's zone standing for the
// number's, and the mistakes of a command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tools_fixture.h"

namespace telgeo::testing {
namespace {

// Each test runs the built tel-geo-batch binary through the fixture's run(), feeding it stdin or a
// temporary CSV, and compares its stdout, stderr and exit status exactly. kShipped is the
// directory holding the binary, and it is passed as the -d data directory so the tables beside the
// program are read. Most tests go through batch(), which adds that -d. Tests that name an input
// file or a different data directory call run() themselves. The statuses the tests expect are 0 on
// success, 1 when a record's instant is unreadable, 2 for a bad command line and 4 when a needed
// table is missing.
const std::string kShipped = std::filesystem::path(TELGEO_BATCH_PROGRAM).parent_path();
// These are the five fields whose answers depend on the instant; the string serves both as the -f
// list and as the expected header.
const std::string kTimeFields = "utc_offset,local_time,callable,callable_from,callable_until";

// Puts "-d kShipped" ahead of the caller's arguments and passes the input as stdin, which defaults
// to empty.
RunResult batch(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), {"-d", kShipped});
  return run(TELGEO_BATCH_PROGRAM, args, {.input = input});
}

TEST(BatchCalling, AnswersAtOneInstant) {
  const RunResult result = batch({"--at", "2026-12-14T13:30:00Z", "-f", "number," + kTimeFields},
                                 "(212) 555-0100\n(208) 300-0000\n(709) 256-0000\n"
                                 "(808) 555-0100\n(671) 555-0100\n1-800-FLOWERS\n");
  EXPECT_EQ(result.status, 0) << result.err;
  // At 13:30Z, New York is 08:30 -05:00, so its number is callable, callable_from is the instant
  // itself, and callable_until of 02:00Z is 21:00 local. For 208, with two zones, the window is
  // their overlap: 16:00Z is 08:00 in -08:00, the later opening, and 04:00Z is 20:00 in -08:00,
  // the earlier close. Guam's next opening of 22:00Z is 08:00 on the 15th there. The toll-free
  // number has no zone, so every time field is empty.
  EXPECT_EQ(linesOf(result.out),
            (std::vector<std::string>{
                "number," + kTimeFields,
                "(212) 555-0100,-05:00,2026-12-14T08:30:00-05:00,yes,2026-12-14T13:30:00Z,"
                "2026-12-15T02:00:00Z",
                "(208) 300-0000,-07:00 -08:00,2026-12-14T06:30:00-07:00 2026-12-14T05:30:00-08:00,"
                "no,2026-12-14T16:00:00Z,2026-12-15T04:00:00Z",
                "(709) 256-0000,-03:30,2026-12-14T10:00:00-03:30,yes,2026-12-14T13:30:00Z,"
                "2026-12-15T00:30:00Z",
                "(808) 555-0100,-10:00,2026-12-14T03:30:00-10:00,no,2026-12-14T18:00:00Z,"
                "2026-12-15T07:00:00Z",
                "(671) 555-0100,+10:00,2026-12-14T23:30:00+10:00,no,2026-12-14T22:00:00Z,"
                "2026-12-15T11:00:00Z",
                "1-800-FLOWERS,,,,,",
            }));
  // In JSON the offsets and local times are arrays, an empty answer null.
  const RunResult json =
      batch({"--json", "--at", "1797255000", "-f", "utc_offset,local_time,callable,callable_from"},
            "208 300 0000\n911\n");
  // The expected local times show 1797255000 Unix seconds reading as the same instant as the ISO
  // form above. The JSON output has no header line and writes one object per input line, with keys
  // in -f order. 911 gets empty arrays and nulls.
  EXPECT_EQ(json.out,
            R"({"utc_offset":["-07:00","-08:00"],)"
            R"("local_time":["2026-12-14T06:30:00-07:00","2026-12-14T05:30:00-08:00"],)"
            R"("callable":"no","callable_from":"2026-12-14T16:00:00Z"})"
            "\n"
            R"({"utc_offset":[],"local_time":[],"callable":null,"callable_from":null})"
            "\n");
  // The default is the run's start: an answer, whatever it is.
  const RunResult now = batch({"-f", "callable"}, "212 555 0100\n");
  // The result depends on the wall clock when the test runs, so either answer passes and only the
  // shape is checked.
  EXPECT_TRUE(now.out == "callable\nyes\n" || now.out == "callable\nno\n") << now.out;
}

// The windows table narrows FL to 08:00-20:00 every day and leaves other states on the default. At
// 00:30Z both numbers are at 19:30 -05:00, so both are callable, but Florida closes at 01:00Z
// (20:00 local) while New York keeps 02:00Z (21:00).
TEST(BatchCalling, WindowsNarrowTheStatesTheyName) {
  TempDir dir;
  writeFile(dir.file("windows.csv"), "code,days,start,end\nFL,Mon-Sun,08:00,20:00\n");
  // 19:30 in St. Petersburg, Florida, and in New York.
  const RunResult result = batch({"--at",
                                  "2026-12-15T00:30:00Z",
                                  "--windows",
                                  dir.file("windows.csv"),
                                  "-f",
                                  "code,callable,callable_until"},
                                 "727 323 0000\n212 555 0100\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "code,callable,callable_until\n"
            "FL,yes,2026-12-15T01:00:00Z\n"
            "NY,yes,2026-12-15T02:00:00Z\n");
  // --window replaces the window for every number. 19:30 local is past 19:00, so the answer is no;
  // the next opening, 14:00Z, is 09:00 local on the 15th, and that day's close, 00:00Z on the
  // 16th, is 19:00 local.
  const RunResult narrow = batch({"--at",
                                  "2026-12-15T00:30:00Z",
                                  "--window",
                                  "09:00-19:00",
                                  "-f",
                                  "callable,callable_from,callable_until"},
                                 "212 555 0100\n");
  EXPECT_EQ(narrow.out,
            "callable,callable_from,callable_until\n"
            "no,2026-12-15T14:00:00Z,2026-12-16T00:00:00Z\n");
}

// --at-column takes each row's instant from its own start cell, and --at-zone UTC places times
// written without an offset. A row with Z keeps its own offset: 01:30Z is 20:30 the evening before
// in New York, still before 21:00. The rows at 06:59:59Z and 07:00Z straddle the spring change,
// giving -05:00 and then 03:00 -04:00. Both open at 12:00Z, which is 08:00 EDT.
TEST(BatchCalling, AuditsCallRecordsEachAtItsOwnInstant) {
  TempDir dir;
  writeFile(dir.file("calls.csv"),
            "to,start\n"
            "212 555 0100,2026-12-14 13:30:00\n"   // UTC, as the switch wrote it
            "212 555 0100,2026-12-14T01:30:00Z\n"  // its own offset wins
            "212 555 0100,2026-03-08T06:59:59Z\n"  // before the clocks go forward
            "212 555 0100,2026-03-08 07:00:00\n"   // and when they have
            "212 555 0100,yesterday\n"             // unreadable: reported, still written
            "212 555 0100,\n");
  const RunResult audit = run(TELGEO_BATCH_PROGRAM,
                              {"-d",
                               kShipped,
                               "-c",
                               "to",
                               "--at-column",
                               "start",
                               "--at-zone",
                               "UTC",
                               "-f",
                               "local_time,callable,callable_from",
                               dir.file("calls.csv")},
                              {});
  // Every row is still written, but any unreadable instant makes the exit status 1.
  EXPECT_EQ(audit.status, 1) << audit.err;
  EXPECT_EQ(linesOf(audit.out),
            (std::vector<std::string>{
                "to,start,local_time,callable,callable_from",
                "212 555 0100,2026-12-14 13:30:00,2026-12-14T08:30:00-05:00,yes,"
                "2026-12-14T13:30:00Z",
                "212 555 0100,2026-12-14T01:30:00Z,2026-12-13T20:30:00-05:00,yes,"
                "2026-12-14T01:30:00Z",
                "212 555 0100,2026-03-08T06:59:59Z,2026-03-08T01:59:59-05:00,no,"
                "2026-03-08T12:00:00Z",
                "212 555 0100,2026-03-08 07:00:00,2026-03-08T03:00:00-04:00,no,"
                "2026-03-08T12:00:00Z",
                "212 555 0100,yesterday,,,",
                "212 555 0100,,,,",
            }));
  EXPECT_EQ(linesOf(audit.err),
            (std::vector<std::string>{
                "tel-geo-batch: " + dir.file("calls.csv") +
                    ":6: start \"yesterday\": not a date and time (2026-12-14T13:30:00Z, with 'Z' "
                    "or an offset) nor Unix seconds; its time fields are empty",
                "tel-geo-batch: " + dir.file("calls.csv") +
                    ":7: start \"\": not a date and time (2026-12-14T13:30:00Z, with 'Z' or an "
                    "offset) nor Unix seconds; its time fields are empty",
            }));
  // Without --at-zone a time without an offset cannot be placed on the clock.
  const RunResult unzoned = run(
      TELGEO_BATCH_PROGRAM,
      {"-d", kShipped, "-c", "to", "--at-column", "start", "-f", "callable", dir.file("calls.csv")},
      {});
  EXPECT_EQ(unzoned.status, 1);
  EXPECT_NE(unzoned.err.find(":2: start \"2026-12-14 13:30:00\": a date and time without an "
                             "offset, and no zone to read it in"),
            std::string::npos)
      << unzoned.err;
}

// --postal-column lets a ZIP code's single zone replace the area code's zones. At 15:30Z Boise
// alone is at 08:30 MST, so the answer is yes. With Los Angeles included it is 07:30 there, which
// is before the shared opening, so the answer is no. Both cases close at 04:00Z. ZIP+4 resolves by
// its first five digits. An unknown or empty ZIP falls back to the area code, and a number with no
// zone of its own gets nothing, even with a ZIP.
TEST(BatchCalling, AZipCodesZoneStandsForTheNumbers) {
  TempDir dir;
  writeFile(dir.file("contacts.csv"),
            "phone,zip\n"
            "(208) 300-0000,83702\n"       // Boise: Mountain time only
            "(208) 300-0000,83702-1234\n"  // ZIP+4
            "(208) 300-0000,\n"            // no ZIP: the number's two zones
            "(208) 300-0000,00000\n"       // no such ZIP
            "800 555 0100,83702\n");       // no zone of its own: none given
  const RunResult result = run(TELGEO_BATCH_PROGRAM,
                               {"-d",
                                kShipped,
                                "-c",
                                "phone",
                                "--postal-column",
                                "zip",
                                "--at",
                                "2026-12-14T15:30:00Z",
                                "-f",
                                "time_zone,zone_source,callable,callable_until",
                                dir.file("contacts.csv")},
                               {});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(linesOf(result.out),
            (std::vector<std::string>{
                "phone,zip,time_zone,zone_source,callable,callable_until",
                "(208) 300-0000,83702,America/Boise,postal-code,yes,2026-12-15T04:00:00Z",
                "(208) 300-0000,83702-1234,America/Boise,postal-code,yes,2026-12-15T04:00:00Z",
                "(208) 300-0000,,America/Boise America/Los_Angeles,area-code,no,"
                "2026-12-15T04:00:00Z",
                "(208) 300-0000,00000,America/Boise America/Los_Angeles,area-code,no,"
                "2026-12-15T04:00:00Z",
                "800 555 0100,83702,,,,",
            }));
  // Data without the ZIP codes' zones: nothing placed, as for a missing table.
  TempDir bare;
  // Only the answers table is copied into the bare directory. Because --postal-column needs the
  // ZIP zones table, the run stops with status 4, prints nothing, and names the missing file.
  writeFile(bare.file("tel-geo-answers.csv"), readFile(kShipped + "/tel-geo-answers.csv"));
  const RunResult missing =
      run(TELGEO_BATCH_PROGRAM,
          {"-d", bare.path(), "-c", "phone", "--postal-column", "zip", dir.file("contacts.csv")},
          {});
  EXPECT_EQ(missing.status, 4);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("tel-geo-zip-zones.csv: "), std::string::npos) << missing.err;
}

// A command line paired with its expected stderr message, which omits the "tel-geo-batch: " prefix
// and the trailing newline that the loop adds.
struct UsageCase {
  std::vector<std::string> args;
  std::string message;
};

// The windows file has two bad rows: row 2's 20:00-08:00 spans midnight and is refused, and row 3
// has an unknown day. Each problem is reported on its own prefixed line, followed by a count.
// --window needs a start strictly before its end, so 08:00-08:00 fails too. --at-column and
// --postal-column are refused without -c.
TEST(BatchCalling, RefusesABadCommandLine) {
  TempDir dir;
  writeFile(dir.file("windows.csv"),
            "code,days,start,end\nFL,Mon-Fri,20:00,08:00\nTX,Funday,08:00,20:00\n");
  const std::vector<UsageCase> cases = {
      {{"--window", "21:00-08:00"},
       "--window takes HH:MM-HH:MM, its start before its end; not 21:00-08:00"},
      {{"--window", "08:00-08:00"},
       "--window takes HH:MM-HH:MM, its start before its end; not 08:00-08:00"},
      {{"--at", "soon", "-f", "callable"},
       "--at soon: not a date and time (2026-12-14T13:30:00Z, with 'Z' or an offset) nor Unix "
       "seconds"},
      {{"--at", "2026-12-14 13:30", "-f", "callable"},
       "--at 2026-12-14 13:30: a date and time without an offset, and no zone to read it in"},
      {{"--at-zone", "Mars/Olympus", "-f", "callable"},
       "--at-zone Mars/Olympus: no such zone in the time-zone database"},
      {{"--at-column", "start"}, "--at-column goes with -c; try --help"},
      {{"--postal-column", "zip"}, "--postal-column goes with -c; try --help"},
      {{"-c", "to", "--at", "1797255000", "--at-column", "start"},
       "--at and --at-column do not go together; try --help"},
      {{"--windows", dir.file("none.csv"), "-f", "callable"},
       dir.file("none.csv") + ": No such file or directory"},
      {{"--windows", dir.file("windows.csv"), "-f", "callable"},
       dir.file("windows.csv") + ":2: the window's start is not before its end\ntel-geo-batch: " +
           dir.file("windows.csv") +
           ":3: days are Mon-Fri, Sat, Sun and the like, not Funday\ntel-geo-batch: " +
           dir.file("windows.csv") + ": 2 problems in the table"},
  };
  // Each bad command line must exit with status 2, write exactly one prefixed message (several
  // lines for the table case), and write nothing to stdout, even though input is supplied.
  for (const UsageCase& c : cases) {
    const RunResult result = batch(c.args, "212 555 0100\n");
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err, "tel-geo-batch: " + c.message + "\n");
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace telgeo::testing
