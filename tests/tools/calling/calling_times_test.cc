// Calling answers worked out from the system's time-zone database: offsets,
// local times and callable stretches across the nights the clocks change,
// half-hour and far zones, zones that keep one offset all year, numbers
// with two zones, and windows narrowed for one state.
#include "tools/calling/calling_times.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tools/calling/instant.h"
#include "tools/placing/failure.h"
#include "tools/tables/calling_tables.h"

namespace telgeo::testing {
namespace {

using placing::Callable;
using placing::CallingAnswer;

// Reads a test's instant with no zone, so the text needs Z, an offset or epoch seconds. A problem
// fails the test, but the reading's instant is still returned.
absl::Time utc(std::string_view text) {
  const placing::InstantReading reading = placing::readInstant(text, nullptr);
  EXPECT_EQ(reading.problem, placing::InstantProblem::kNone) << text;
  return reading.instant;
}

// An answer as the batch writes it: offsets, local times, callable, from, until.
std::string written(const CallingAnswer& answer, absl::Time at) {
  // Offsets and local times are each one entry per zone, joined by spaces, so an answer with no
  // zone writes ",,,,".
  std::string out;
  for (std::size_t i = 0; i < answer.offsets.size(); ++i) {
    if (i > 0) out += ' ';
    placing::appendUtcOffset(out, answer.offsets[i]);
  }
  out += ',';
  for (std::size_t i = 0; i < answer.offsets.size(); ++i) {
    if (i > 0) out += ' ';
    placing::appendLocalTime(out, at, answer.offsets[i]);
  }
  // Any answer that is neither yes nor no writes an empty callable field.
  out += answer.callable == Callable::kYes  ? ",yes,"
         : answer.callable == Callable::kNo ? ",no,"
                                            : ",,";
  // from and until are written in UTC with Z, and each is left empty when absent.
  if (answer.from) placing::appendUtcInstant(out, *answer.from);
  out += ',';
  if (answer.until) placing::appendUtcInstant(out, *answer.until);
  return out;
}

// One number's answer at one instant. zones is a space-separated list of zone names in the answer
// row, code is the state code that window rules match, and answer is the five written fields.
struct ZoneCase {
  std::string name;
  std::string zones;
  std::string code;
  std::string at;
  std::string answer;  // utc_offset,local_time,callable,callable_from,callable_until
  // The cases bear out a default of 08:00 to 21:00 local, start included and end excluded: New
  // York's 21:00 is not callable, its 08:00 is.
  placing::DailyWindow window = placing::kDefaultWindow;
};

void PrintTo(const ZoneCase& c, std::ostream* out) { *out << c.name; }

// Each case's zones are one answer of a Placer of its own.
CallingAnswer answerOf(const ZoneCase& c, const std::vector<placing::WindowRule>& rules) {
  // One table row and one answer, so placing 2125550100 gives an answer carrying this case's zones
  // and code.
  const placing::PrefixAnswer row{212, 3, 0};
  const placing::Placer placer(std::span(&row, 1),
                               {{placing::Status::kFound, "Place", c.code, "US", c.zones, ""}});
  // The window and rules are given at construction; answerAt then takes the placer's answer index
  // and the instant.
  placing::CallingTimes times(placer, c.window, rules);
  return times.answerAt(placer.place("2125550100").answer, utc(c.at));
}

class CallingAnswers : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(CallingAnswers, AreTheClockThere) {
  const ZoneCase& c = GetParam();
  // The local times are written at the same instant the answer was asked for.
  EXPECT_EQ(written(answerOf(c, {}), utc(c.at)), c.answer);
}

// With two zones, the stretch is when every zone is inside its window. For Boise (-07:00) and Los
// Angeles (-08:00) it starts at 16:00Z, 08:00 in Los Angeles, and ends at 04:00Z, 21:00 in Boise.
// When callable, from is the instant itself; when not, it is the next start, as for Guam at 23:30,
// which waits for 08:00 the next local day, 22:00Z. On a night the clocks change, the day's window
// falls on the new offset: New York's 08:00 on 8 March 2026 is 12:00Z, at -04:00.
INSTANTIATE_TEST_SUITE_P(
    Zones, CallingAnswers,
    ::testing::Values(
        ZoneCase{"NewYorkMorning",
                 "America/New_York",
                 "NY",
                 "2026-12-14T13:30:00Z",
                 "-05:00,2026-12-14T08:30:00-05:00,yes,2026-12-14T13:30:00Z,2026-12-15T02:00:00Z"},
        ZoneCase{"BoiseAndLosAngeles",
                 "America/Boise America/Los_Angeles",
                 "ID",
                 "2026-12-14T13:30:00Z",
                 "-07:00 -08:00,2026-12-14T06:30:00-07:00 2026-12-14T05:30:00-08:00,no,"
                 "2026-12-14T16:00:00Z,2026-12-15T04:00:00Z"},
        ZoneCase{"StJohnsHalfHour",
                 "America/St_Johns",
                 "NL",
                 "2026-12-14T13:30:00Z",
                 "-03:30,2026-12-14T10:00:00-03:30,yes,2026-12-14T13:30:00Z,2026-12-15T00:30:00Z"},
        ZoneCase{"HonoluluNoDaylightTime",
                 "Pacific/Honolulu",
                 "HI",
                 "2026-12-14T13:30:00Z",
                 "-10:00,2026-12-14T03:30:00-10:00,no,2026-12-14T18:00:00Z,2026-12-15T07:00:00Z"},
        ZoneCase{"GuamTomorrowAlready",
                 "Pacific/Guam",
                 "GU",
                 "2026-12-14T13:30:00Z",
                 "+10:00,2026-12-14T23:30:00+10:00,no,2026-12-14T22:00:00Z,2026-12-15T11:00:00Z"},
        ZoneCase{"EndIsNotInTheWindow",
                 "America/New_York",
                 "NY",
                 "2026-12-15T02:00:00Z",
                 "-05:00,2026-12-14T21:00:00-05:00,no,2026-12-15T13:00:00Z,2026-12-16T02:00:00Z"},
        ZoneCase{"StartIsInTheWindow",
                 "America/New_York",
                 "NY",
                 "2026-12-15T13:00:00Z",
                 "-05:00,2026-12-15T08:00:00-05:00,yes,2026-12-15T13:00:00Z,2026-12-16T02:00:00Z"},
        ZoneCase{"NoZoneKnown", "", "", "2026-12-14T13:30:00Z", ",,,,"},
        ZoneCase{"ZoneTheDatabaseLacks", "America/Nowhere", "NY", "2026-12-14T13:30:00Z", ",,,,"},
        // The nights the clocks change in 2026 and 2027, a second before and at the change.
        ZoneCase{"NewYorkSpringBefore",
                 "America/New_York",
                 "NY",
                 "2026-03-08T06:59:59Z",
                 "-05:00,2026-03-08T01:59:59-05:00,no,2026-03-08T12:00:00Z,2026-03-09T01:00:00Z"},
        ZoneCase{"NewYorkSpringAfter",
                 "America/New_York",
                 "NY",
                 "2026-03-08T07:00:00Z",
                 "-04:00,2026-03-08T03:00:00-04:00,no,2026-03-08T12:00:00Z,2026-03-09T01:00:00Z"},
        ZoneCase{"NewYorkFallBefore",
                 "America/New_York",
                 "NY",
                 "2026-11-01T05:59:59Z",
                 "-04:00,2026-11-01T01:59:59-04:00,no,2026-11-01T13:00:00Z,2026-11-02T02:00:00Z"},
        ZoneCase{"NewYorkFallAfter",
                 "America/New_York",
                 "NY",
                 "2026-11-01T06:00:00Z",
                 "-05:00,2026-11-01T01:00:00-05:00,no,2026-11-01T13:00:00Z,2026-11-02T02:00:00Z"},
        // The evening before a change: the window ends on the old offset.
        ZoneCase{"NewYorkSaturdayBeforeFallBack",
                 "America/New_York",
                 "NY",
                 "2026-10-31T20:00:00Z",
                 "-04:00,2026-10-31T16:00:00-04:00,yes,2026-10-31T20:00:00Z,2026-11-01T01:00:00Z"},
        ZoneCase{"NewYorkSpring2027Before",
                 "America/New_York",
                 "NY",
                 "2027-03-14T06:59:59Z",
                 "-05:00,2027-03-14T01:59:59-05:00,no,2027-03-14T12:00:00Z,2027-03-15T01:00:00Z"},
        ZoneCase{"NewYorkSpring2027After",
                 "America/New_York",
                 "NY",
                 "2027-03-14T07:00:00Z",
                 "-04:00,2027-03-14T03:00:00-04:00,no,2027-03-14T12:00:00Z,2027-03-15T01:00:00Z"},
        ZoneCase{"NewYorkFall2027Before",
                 "America/New_York",
                 "NY",
                 "2027-11-07T05:59:59Z",
                 "-04:00,2027-11-07T01:59:59-04:00,no,2027-11-07T13:00:00Z,2027-11-08T02:00:00Z"},
        ZoneCase{"NewYorkFall2027After",
                 "America/New_York",
                 "NY",
                 "2027-11-07T06:00:00Z",
                 "-05:00,2027-11-07T01:00:00-05:00,no,2027-11-07T13:00:00Z,2027-11-08T02:00:00Z"},
        ZoneCase{"DenverSpringBefore",
                 "America/Denver",
                 "CO",
                 "2026-03-08T08:59:59Z",
                 "-07:00,2026-03-08T01:59:59-07:00,no,2026-03-08T14:00:00Z,2026-03-09T03:00:00Z"},
        ZoneCase{"DenverSpringAfter",
                 "America/Denver",
                 "CO",
                 "2026-03-08T09:00:00Z",
                 "-06:00,2026-03-08T03:00:00-06:00,no,2026-03-08T14:00:00Z,2026-03-09T03:00:00Z"},
        ZoneCase{"DenverFallBefore",
                 "America/Denver",
                 "CO",
                 "2026-11-01T07:59:59Z",
                 "-06:00,2026-11-01T01:59:59-06:00,no,2026-11-01T15:00:00Z,2026-11-02T04:00:00Z"},
        ZoneCase{"DenverFallAfter",
                 "America/Denver",
                 "CO",
                 "2026-11-01T08:00:00Z",
                 "-07:00,2026-11-01T01:00:00-07:00,no,2026-11-01T15:00:00Z,2026-11-02T04:00:00Z"},
        ZoneCase{"DenverSpring2027After",
                 "America/Denver",
                 "CO",
                 "2027-03-14T09:00:00Z",
                 "-06:00,2027-03-14T03:00:00-06:00,no,2027-03-14T14:00:00Z,2027-03-15T03:00:00Z"},
        ZoneCase{"DenverFall2027After",
                 "America/Denver",
                 "CO",
                 "2027-11-07T08:00:00Z",
                 "-07:00,2027-11-07T01:00:00-07:00,no,2027-11-07T15:00:00Z,2027-11-08T04:00:00Z"},
        // Phoenix keeps -07:00 through the nights Denver changes.
        ZoneCase{"PhoenixSpring",
                 "America/Phoenix",
                 "AZ",
                 "2026-03-08T09:00:00Z",
                 "-07:00,2026-03-08T02:00:00-07:00,no,2026-03-08T15:00:00Z,2026-03-09T04:00:00Z"},
        ZoneCase{"PhoenixFall2027",
                 "America/Phoenix",
                 "AZ",
                 "2027-11-07T08:00:00Z",
                 "-07:00,2027-11-07T01:00:00-07:00,no,2027-11-07T15:00:00Z,2027-11-08T04:00:00Z"},
        // Puerto Rico and Regina: one offset all year.
        ZoneCase{"PuertoRicoSummer",
                 "America/Puerto_Rico",
                 "PR",
                 "2026-07-01T12:00:00Z",
                 "-04:00,2026-07-01T08:00:00-04:00,yes,2026-07-01T12:00:00Z,2026-07-02T01:00:00Z"},
        ZoneCase{"ReginaSummer",
                 "America/Regina",
                 "SK",
                 "2026-07-01T12:00:00Z",
                 "-06:00,2026-07-01T06:00:00-06:00,no,2026-07-01T14:00:00Z,2026-07-02T03:00:00Z"},
        // Until 1935 St John's was 3:30:52 behind UTC (2:30:52 in summer): the
        // local time is on the offset as written, so that it reads as the instant.
        ZoneCase{"StJohnsOffsetOfSeconds",
                 "America/St_Johns",
                 "NL",
                 "1930-06-02T12:00:00Z",
                 "-02:30,1930-06-02T09:30:00-02:30,yes,1930-06-02T12:00:00Z,1930-06-02T23:30:52Z"},
        // Windows of whole days meet at midnight: the stretch has no end in
        // the days looked at, and none is made up.
        ZoneCase{"WholeDaysHaveNoEnd",
                 "America/New_York America/Denver",
                 "NY",
                 "2026-12-14T13:30:00Z",
                 "-05:00 -07:00,2026-12-14T08:30:00-05:00 2026-12-14T06:30:00-07:00,yes,"
                 "2026-12-14T13:30:00Z,",
                 {0, placing::kMinutesPerDay}},
        ZoneCase{"WholeDaysButOneEndThere",
                 "America/New_York",
                 "NY",
                 "2026-12-14T13:30:00Z",
                 "-05:00,2026-12-14T08:30:00-05:00,yes,2026-12-14T13:30:00Z,2026-12-15T04:59:00Z",
                 {0, placing::kMinutesPerDay - 1}}),
    [](const ::testing::TestParamInfo<ZoneCase>& param) { return param.param.name; });

// The number's code picks the rule: FL is narrowed to 08:00-20:00 every day, so with New York's
// zone its stretch ends at 01:00Z, 20:00 local. TX is narrowed to 12:00-21:00 on Sundays, so at
// 10:00 in Houston the next start is 18:00Z and the end is 03:00Z, 21:00 that Sunday.
TEST(CallingWindows, ARuleForOneStateNarrowsItsNumbersOnly) {
  const std::vector<placing::WindowRule> rules = {
      {"FL", placing::kEveryDay, {8 * 60, 20 * 60}},
      {"TX", *placing::readWeekDays("Sun"), {12 * 60, 21 * 60}}};
  // 19:30 in New York and Miami alike.
  EXPECT_EQ(written(answerOf({"", "America/New_York", "FL", "2026-12-15T00:30:00Z", ""}, rules),
                    utc("2026-12-15T00:30:00Z")),
            "-05:00,2026-12-14T19:30:00-05:00,yes,2026-12-15T00:30:00Z,2026-12-15T01:00:00Z");
  // NY has no rule and keeps the default window, which ends at 02:00Z, 21:00 local.
  EXPECT_EQ(written(answerOf({"", "America/New_York", "NY", "2026-12-15T00:30:00Z", ""}, rules),
                    utc("2026-12-15T00:30:00Z")),
            "-05:00,2026-12-14T19:30:00-05:00,yes,2026-12-15T00:30:00Z,2026-12-15T02:00:00Z");
  // Sunday 13 December 2026, 10:00 in Houston: not before noon on a Sunday.
  EXPECT_EQ(written(answerOf({"", "America/Chicago", "TX", "2026-12-13T16:00:00Z", ""}, rules),
                    utc("2026-12-13T16:00:00Z")),
            "-06:00,2026-12-13T10:00:00-06:00,no,2026-12-13T18:00:00Z,2026-12-14T03:00:00Z");
  // A rule for the country holds for every state of it.
  const std::vector<placing::WindowRule> country = {{"US", placing::kEveryDay, {9 * 60, 17 * 60}}};
  // A US rule of 09:00-17:00 applies to NY: at 08:30 local it is not callable, and the stretch
  // runs from 14:00Z to 22:00Z.
  EXPECT_EQ(written(answerOf({"", "America/New_York", "NY", "2026-12-14T13:30:00Z", ""}, country),
                    utc("2026-12-14T13:30:00Z")),
            "-05:00,2026-12-14T08:30:00-05:00,no,2026-12-14T14:00:00Z,2026-12-14T22:00:00Z");
}

// The GU rule holds for both zones because the number's code is GU. 08:00-10:00 is 22:00Z-00:00Z
// in Guam (+10:00) and 18:00Z-20:00Z in Honolulu (-10:00), so callable is no and from and until
// stay empty.
TEST(CallingWindows, WindowsThatNeverMeetGiveNoStretch) {
  // Guam's and Honolulu's windows of two hours each never share a moment.
  const std::vector<placing::WindowRule> rules = {{"GU", placing::kEveryDay, {8 * 60, 10 * 60}}};
  const CallingAnswer answer =
      answerOf({"", "Pacific/Guam Pacific/Honolulu", "GU", "2026-12-14T13:30:00Z", ""}, rules);
  EXPECT_EQ(answer.callable, Callable::kNo);
  EXPECT_FALSE(answer.from);
  EXPECT_FALSE(answer.until);
}

// Given America/Boise, the answer has that zone alone: one offset, and a stretch ending at 04:00Z,
// 21:00 in Boise. A name that is not a zone gives the same answer as passing none.
TEST(CallingWindows, APostalCodesZoneStandsForTheNumbers) {
  const placing::PrefixAnswer row{212, 3, 0};
  const placing::Placer placer(
      std::span(&row, 1),
      {{placing::Status::kFound, "Place", "ID", "US", "America/Boise America/Los_Angeles", ""}});
  placing::CallingTimes times(placer, placing::kDefaultWindow, {});
  const std::uint32_t answer = placer.place("2125550100").answer;
  const absl::Time at = utc("2026-12-14T15:30:00Z");
  EXPECT_EQ(written(times.answerAt(answer, at, "America/Boise"), at),
            "-07:00,2026-12-14T08:30:00-07:00,yes,2026-12-14T15:30:00Z,2026-12-15T04:00:00Z");
  EXPECT_EQ(written(times.answerAt(answer, at, "Not/AZone"), at),
            written(times.answerAt(answer, at), at));
}

// utc holds either the instant written back in UTC, or the first words of the problem's
// description.
struct InstantCase {
  std::string text;
  std::string zone;  // for a date and time without an offset
  std::string utc;   // as written back, or the problem's first words
};

void PrintTo(const InstantCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class Instants : public ::testing::TestWithParam<InstantCase> {};

// A zone is loaded only for cases that name one, and it is used to read texts without an offset. A
// problem is compared on as many leading characters as c.utc has.
TEST_P(Instants, ReadAsCallRecordsWriteThem) {
  const InstantCase& c = GetParam();
  absl::TimeZone zone;
  if (!c.zone.empty()) {
    // The case ends here if the zone cannot be loaded, rather than reading the text without a
    // zone.
    ASSERT_TRUE(absl::LoadTimeZone(c.zone, &zone));
  }
  const placing::InstantReading reading =
      placing::readInstant(c.text, c.zone.empty() ? nullptr : &zone);
  if (reading.problem != placing::InstantProblem::kNone) {
    EXPECT_EQ(std::string(placing::describe(reading.problem)).substr(0, c.utc.size()), c.utc);
    return;
  }
  std::string out;
  // A reading without a problem is written back in UTC, in whole seconds.
  placing::appendUtcInstant(out, reading.instant);
  EXPECT_EQ(out, c.utc);
}

// Epoch seconds are read as UTC, so 1797255000 is 2026-12-14T13:30:00Z; fractions of a second are
// dropped, not rounded, as .999 and .75 show. A leap second reads as the next second. The allowed
// range is 0001-01-01T00:00:00Z to 9998-12-31T23:59:59Z, judged after the offset is applied:
// 0001-01-01T00:30+01:00 is 0000-12-31T23:30Z, and 9998-12-31 23:00 in New York is already 9999 in
// UTC.
INSTANTIATE_TEST_SUITE_P(
    Texts, Instants,
    ::testing::Values(
        InstantCase{"2026-12-14T13:30:00Z", "", "2026-12-14T13:30:00Z"},
        InstantCase{"2026-12-14T08:30:00-05:00", "", "2026-12-14T13:30:00Z"},
        InstantCase{"2026-12-14T10:00:00-0330", "", "2026-12-14T13:30:00Z"},
        InstantCase{"2026-12-14 23:30+10", "", "2026-12-14T13:30:00Z"},
        InstantCase{" 2026-12-14t13:30:00.999z ", "", "2026-12-14T13:30:00Z"},
        InstantCase{"1797255000", "", "2026-12-14T13:30:00Z"},
        InstantCase{"1797255000.75", "", "2026-12-14T13:30:00Z"},
        InstantCase{"2026-12-14 13:30:00", "UTC", "2026-12-14T13:30:00Z"},
        InstantCase{"2026-12-14 08:30:00", "America/New_York", "2026-12-14T13:30:00Z"},
        // Twice on the clock: the first; never on it: the offset before.
        InstantCase{"2026-11-01 01:30", "America/New_York", "2026-11-01T05:30:00Z"},
        InstantCase{"2026-03-08 02:30", "America/New_York", "2026-03-08T07:30:00Z"},
        InstantCase{"2026-12-14 13:30:00", "", "a date and time without an offset"},
        InstantCase{"2026-02-30T10:00:00Z", "", "not a date"},
        // The calendar's own days, before 1970 too, and a leap second.
        InstantCase{"2024-02-29T12:00:00Z", "", "2024-02-29T12:00:00Z"},
        InstantCase{"2000-02-29T00:00:00+01:00", "", "2000-02-28T23:00:00Z"},
        InstantCase{"1900-02-29T12:00:00Z", "", "not a date"},
        InstantCase{"1969-12-31T23:59:59Z", "", "1969-12-31T23:59:59Z"},
        InstantCase{"1600-03-01 00:00", "UTC", "1600-03-01T00:00:00Z"},
        InstantCase{"2026-12-31T23:59:60Z", "", "2027-01-01T00:00:00Z"},
        InstantCase{"2026-12-14T24:00:00Z", "", "not a date"},
        InstantCase{"2026-12-14T13:30:00+25:00", "", "not a date"},
        InstantCase{"2026-12-14", "", "not a date"}, InstantCase{"yesterday", "", "not a date"},
        InstantCase{"", "", "not a date"}, InstantCase{"17972550001234567", "", "not a date"},
        // Only instants whose times written all have years of four digits.
        InstantCase{"0001-01-01T00:00:00Z", "", "0001-01-01T00:00:00Z"},
        InstantCase{"9998-12-31T23:59:59Z", "", "9998-12-31T23:59:59Z"},
        InstantCase{"0000-12-31T23:59:59Z", "", "a date and time outside"},
        InstantCase{"0001-01-01T00:30:00+01:00", "", "a date and time outside"},
        InstantCase{"9999-01-01T00:00:00Z", "", "a date and time outside"},
        InstantCase{"9998-12-31 23:00", "America/New_York", "a date and time outside"},
        InstantCase{"253370764799", "", "9998-12-31T23:59:59Z"},
        InstantCase{"253370764800", "", "a date and time outside"},
        InstantCase{"2026-12-14T13:30:00Z junk", "", "not a date"}));

// Windows read as minutes after midnight, 08:00 being 480. Each time has two-digit fields and
// minutes below 60, the start must come strictly before the end, and 24:00 may end a window.
TEST(DailyWindows, AreReadStrictly) {
  EXPECT_EQ(placing::readDailyWindow("08:00-21:00"), (placing::DailyWindow{480, 1260}));
  EXPECT_EQ(placing::readDailyWindow("00:00-24:00"), (placing::DailyWindow{0, 1440}));
  for (const std::string_view bad : {"21:00-08:00",
                                     "08:00-08:00",
                                     "8:00-21:00",
                                     "08:00-21:60",
                                     "24:00-24:00",
                                     "08:00 21:00",
                                     "08:00-21:00x",
                                     ""}) {
    EXPECT_FALSE(placing::readDailyWindow(bad)) << bad;
  }
}

// Each day is a bit, Monday lowest: Mon-Fri is 0x1F, Sat 0x20, Sun 0x40. A range may wrap past
// Sunday, so Fri-Mon is 0x10+0x20+0x40+0x01 = 0x71. Only three-letter names are taken, in any
// case.
TEST(WeekDays, AreNamedOrRanged) {
  EXPECT_EQ(placing::readWeekDays("Mon-Fri"), 0x1F);
  EXPECT_EQ(placing::readWeekDays("sat"), 0x20);
  EXPECT_EQ(placing::readWeekDays("SUN"), 0x40);
  EXPECT_EQ(placing::readWeekDays("Fri-Mon"), 0x71);
  EXPECT_EQ(placing::readWeekDays("Mon-Sun"), placing::kEveryDay);
  for (const std::string_view bad : {"Monday", "Mon-", "-Fri", "Mon-Fri-Sat", "", "Mo"}) {
    EXPECT_FALSE(placing::readWeekDays(bad)) << bad;
  }
}

// A table of windows, and what loading it gives: each rule as "code days
// start-end;" (days a bit a day, Monday's lowest; minutes after midnight),
// or the refusal, its file's path written TABLE.
struct WindowTableCase {
  std::string name;
  std::string table;
  std::string loaded;
};

void PrintTo(const WindowTableCase& c, std::ostream* out) { *out << c.name; }

// Writes each loaded rule as "code days start-end;", or, if loading throws a Failure, the
// failure's message instead.
std::string loadedFrom(const std::string& path) {
  std::string out;
  try {
    for (const placing::WindowRule& rule : placing::loadWindowRules(path)) {
      out += rule.code + " " + std::to_string(rule.days) + " " + std::to_string(rule.window.start) +
             "-" + std::to_string(rule.window.end) + ";";
    }
  } catch (const placing::Failure& failure) {
    out = failure.what();
    // Every mention of the temporary file's path becomes TABLE, so expectations don't depend on
    // the name mkstemp chose.
    for (std::size_t at; (at = out.find(path)) != std::string::npos;) {
      out.replace(at, path.size(), "TABLE");
    }
  }
  return out;
}

class WindowTables : public ::testing::TestWithParam<WindowTableCase> {};

TEST_P(WindowTables, LoadOrAreRefusedAProblemALine) {
  // mkstemp replaces the trailing XXXXXX in the string's own buffer, so path then holds the
  // created file's name.
  std::string path = ::testing::TempDir() + "calling-windows-XXXXXX";
  const int file = mkstemp(path.data());
  ASSERT_GE(file, 0);
  const std::string& table = GetParam().table;
  // The whole table must go out in one write before the file is closed and loaded.
  ASSERT_EQ(write(file, table.data(), table.size()), static_cast<ssize_t>(table.size()));
  close(file);
  EXPECT_EQ(loadedFrom(path), GetParam().loaded);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, WindowTables,
    ::testing::Values(
        WindowTableCase{"Rules",
                        "code,days,start,end\nFL,Mon-Sun,08:00,20:00\nTX,sat-Mon,12:00,24:00\n",
                        "FL 127 480-1200;TX 97 720-1440;"},
        // A field's control characters are escaped: a NUL would end the
        // message there, and the problems after it and their count with it.
        WindowTableCase{
            "NulInDays",
            std::string("code,days,start,end\nNY,Mo\0n,08:00,09:00\nTX,Bad,08:00,09:00\n", 59),
            "TABLE:2: days are Mon-Fri, Sat, Sun and the like, not Mo\\x00n\n"
            "TABLE:3: days are Mon-Fri, Sat, Sun and the like, not Bad\n"
            "TABLE: 2 problems in the table"},
        WindowTableCase{"LineEndInDays",
                        "code,days,start,end\nNY,\"Mon\nFri\",08:00,09:00\n",
                        "TABLE:2: days are Mon-Fri, Sat, Sun and the like, not Mon\\nFri\n"
                        "TABLE: 1 problem in the table"}),
    CaseName());

}  // namespace
}  // namespace telgeo::testing
