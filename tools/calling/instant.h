// Instants as people and call records write them, read exactly: an ISO 8601
// date and time with 'Z' or an offset, a date and time without one read on
// the clock of a zone the caller names, or Unix seconds.  And the two ways
// the answers write them back: UTC with 'Z', and local time with its offset.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"

namespace telgeo::placing {

enum class InstantProblem : std::uint8_t {
  kNone,
  kUnreadable,  // no date and time, nor Unix seconds
  kNoOffset,    // a date and time without an offset, and no zone to read it in
  kOutOfRange,  // an instant before the year 1 or from 9999 on
};

struct InstantReading {
  absl::Time instant;
  InstantProblem problem = InstantProblem::kNone;
};

// Reads `text`, blanks around it ignored:
//   2026-12-14T13:30:00Z, 2026-12-14T08:30:00-05:00, 2026-12-14 13:30,
//   2026-12-14T13:30:00.250+0000   a date and time ('T' or one blank
//                                  between), seconds and their fraction
//                                  optional; the fraction is dropped
//   1797255000, 1797255000.5       Unix seconds
// A date and time without an offset is read on the clock of `localZone`,
// when there is one; a clock reading that happens twice (the night clocks
// go back) is its first, one that never happens (the night they go forward)
// is read with the offset from before the change.  An instant is read only
// from 0001-01-01T00:00:00Z up to 9999-01-01T00:00:00Z, so that every time
// written from it (a local time 14 hours off, a callable stretch days
// later) has a year of four digits, and reads back.
InstantReading readInstant(std::string_view text, const absl::TimeZone* localZone);

// The instant at which the clock of `zone` reads `civil`, by readInstant's
// rule for a date and time without an offset; for clients that hold such a
// reading already in parts (a Python datetime without a zone).
absl::Time onLocalClock(const absl::CivilSecond& civil, const absl::TimeZone& zone);

// An instant that a client holds already (a Python datetime, Unix seconds
// as a number), taken as readInstant takes one it reads: kOutOfRange
// outside the years it reads.
InstantReading readInstant(absl::Time instant);

// What a problem is, for a message: "not a date and time ...".
std::string_view describe(InstantProblem problem);

// 2026-12-14T13:30:00Z
void appendUtcInstant(std::string& out, absl::Time instant);

// -05:00, -03:30, +10:00: an offset east of UTC in seconds, to the minute.
void appendUtcOffset(std::string& out, int offsetSeconds);

// 2026-12-14T08:30:00-05:00: the clock at `instant` where the offset is
// `offsetSeconds`, read on the offset as appendUtcOffset writes it, so that
// the text reads as `instant` again.
void appendLocalTime(std::string& out, absl::Time instant, int offsetSeconds);

}  // namespace telgeo::placing
