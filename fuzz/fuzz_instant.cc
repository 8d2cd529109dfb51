// Instants as the batch reads them (--at, a column of call records) and
// writes them (callable_from, callable_until, local_time, utc_offset), over
// arbitrary bytes.  Reading depends on the text alone, never on a byte past
// it; a zone matters only to a date and time without an offset, which is
// then read on that zone's clock (the first of a reading the clock shows
// twice, one it skips with the offset from before); Unix seconds read as
// their value; and whatever reads is written back, in UTC and as the local
// time at any offset up to 14 hours either way, as text that reads as the
// same instant.
//   input: a byte that chooses the local zone (or none), 3 bytes that make
//          the offset of the local time written, then the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "tools/calling/instant.h"

namespace telgeo::fuzz {
namespace {

using placing::InstantProblem;
using placing::InstantReading;

// Zones whose clocks do unusual things: half-hour and 30-minute changes,
// offsets of seconds before 1935, changes at midnight, a skipped day.
constexpr std::array<const char*, 6> kZoneNames = {"America/New_York",
                                                   "America/St_Johns",
                                                   "Australia/Lord_Howe",
                                                   "Pacific/Apia",
                                                   "Pacific/Kiritimati",
                                                   "UTC"};

const absl::TimeZone* zoneChosen(std::uint8_t choice) {
  static const std::array<absl::TimeZone, kZoneNames.size()> zones = [] {
    std::array<absl::TimeZone, kZoneNames.size()> loaded;
    for (std::size_t i = 0; i < kZoneNames.size(); ++i) {
      if (!absl::LoadTimeZone(kZoneNames[i], &loaded[i])) {
        std::fprintf(stderr, "fuzz_instant: no zone %s in the database\n", kZoneNames[i]);
        std::abort();
      }
    }
    return loaded;
  }();
  const std::size_t n = choice % (zones.size() + 1);
  return n == 0 ? nullptr : &zones[n - 1];
}

constexpr int kMostOffsetSeconds = 14 * 3600;

std::string shown(const InstantReading& reading) {
  switch (reading.problem) {
    case InstantProblem::kNone: {
      std::string out =
          absl::FormatTime("%Y-%m-%dT%H:%M:%E*SZ", reading.instant, absl::UTCTimeZone());
      return out + " (" + std::to_string(absl::ToUnixSeconds(reading.instant)) + ")";
    }
    case InstantProblem::kUnreadable:
      return "unreadable";
    case InstantProblem::kNoOffset:
      return "no offset";
    case InstantProblem::kOutOfRange:
      return "out of range";
  }
  return "?";
}

[[noreturn]] void fault(const std::string& what, std::string_view text, const absl::TimeZone* zone,
                        const std::string& more = {}) {
  std::fprintf(stderr,
               "\n==== tel-geo fuzz finding: %s\n  text = \"%s\"\n  zone = %s\n%s",
               what.c_str(),
               escaped(text).c_str(),
               zone == nullptr ? "none" : zone->name().c_str(),
               more.c_str());
  std::abort();
}

// The instants that read: those whose times written have years of four
// digits.
bool inRange(absl::Time instant) {
  return instant >= absl::FromCivil(absl::CivilSecond(1, 1, 1), absl::UTCTimeZone()) &&
         instant < absl::FromCivil(absl::CivilSecond(9999, 1, 1), absl::UTCTimeZone());
}

bool same(const InstantReading& a, const InstantReading& b) {
  return a.problem == b.problem && (a.problem != InstantProblem::kNone || a.instant == b.instant);
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool allDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Unix seconds as the rules write them: 1 to 12 digits, then perhaps a point
// and digits; nothing when the text is not that.
std::optional<std::int64_t> unixSeconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  if (whole.empty() || whole.size() > 12 || !allDigits(whole)) return std::nullopt;
  if (point != std::string_view::npos && !allDigits(text.substr(point + 1))) return std::nullopt;
  return std::stoll(std::string(whole));
}

// "2026-12-14T13:30:00Z": its fixed shape, the year of four digits.
bool utcShape(std::string_view written) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (written.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? written[i] < '0' || written[i] > '9' : written[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

void checkOffsetWritten(int offset) {
  std::string written;
  placing::appendUtcOffset(written, offset);
  const int magnitude = (offset < 0 ? -offset : offset) / 60 * 60;
  char expected[16];
  std::snprintf(expected,
                sizeof expected,
                "%c%02d:%02d",
                offset < 0 ? '-' : '+',
                magnitude / 3600,
                magnitude % 3600 / 60);
  if (written != expected) {
    std::fprintf(stderr,
                 "\n==== tel-geo fuzz finding: offset %d written as \"%s\", not \"%s\"\n",
                 offset,
                 written.c_str(),
                 expected);
    std::abort();
  }
}

// A date and time without an offset, read on `zone`'s clock: the clock shows
// it then, the first time if it shows it twice; one it skips is read with
// the offset from before the change.
void checkLocalReading(std::string_view text, const absl::TimeZone& zone, absl::Time instant) {
  // "2026-12-14 13:30:00.5": its parts lie where the rules put them, seconds
  // optional; a leap second's 60 is the next minute.
  const std::string_view written = trimmed(text);
  const auto number = [&written](std::size_t at, std::size_t length) {
    return std::stoi(std::string(written.substr(at, length)));
  };
  const absl::CivilSecond civil(number(0, 4),
                                number(5, 2),
                                number(8, 2),
                                number(11, 2),
                                number(14, 2),
                                written.size() > 16 ? number(17, 2) : 0);
  const absl::Time asUtc = absl::FromCivil(civil, absl::UTCTimeZone());
  const absl::TimeZone::TimeInfo info = zone.At(civil);
  const std::string more = "  read as " + shown({instant}) + "\n";
  if (info.kind == absl::TimeZone::TimeInfo::SKIPPED) {
    const int before = zone.At(info.trans - absl::Seconds(1)).offset;
    if (instant != asUtc - absl::Seconds(before)) {
      fault("a clock reading skipped not read with the offset from before", text, &zone, more);
    }
    return;
  }
  if (absl::ToCivilSecond(instant, zone) != civil) {
    fault("a date and time read as an instant when the zone's clock shows another",
          text,
          &zone,
          more);
  }
  for (const int shift : {1800, 3600, 7200, 86400}) {
    if (absl::ToCivilSecond(instant - absl::Seconds(shift), zone) == civil) {
      fault("a clock reading shown twice read as the later", text, &zone, more);
    }
  }
}

}  // namespace
}  // namespace telgeo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo;
  using namespace telgeo::fuzz;
  Cursor in(data, size);
  const absl::TimeZone* const zone = zoneChosen(in.byte());
  std::uint32_t offsetBits = 0;
  for (int i = 0; i < 3; ++i) offsetBits |= static_cast<std::uint32_t>(in.byte()) << (8 * i);
  const int offset =
      static_cast<int>(offsetBits % (2 * kMostOffsetSeconds + 1)) - kMostOffsetSeconds;
  // The text is the end of the input, so that a read past it is a read past
  // the fuzzer's buffer.
  const std::size_t head = size < 4 ? size : 4;
  const std::string_view text(reinterpret_cast<const char*>(data) + head, size - head);

  const InstantReading reading = placing::readInstant(text, zone);
  // Bytes past the text that would read otherwise, were they read.
  for (const std::string_view after : {"0", ":00Z", "Z", " +05:30", ".5"}) {
    const std::string longer = std::string(text) + std::string(after);
    const InstantReading cut =
        placing::readInstant(std::string_view(longer).substr(0, text.size()), zone);
    if (!same(cut, reading)) {
      fault("the bytes after the text changed the reading",
            text,
            zone,
            "  after = \"" + std::string(after) + "\": " + shown(cut) + ", not " + shown(reading) +
                "\n");
    }
  }

  const InstantReading withoutZone = placing::readInstant(text, nullptr);
  if (zone != nullptr) {
    const bool expected = withoutZone.problem == InstantProblem::kNoOffset
                              ? reading.problem == InstantProblem::kNone ||
                                    reading.problem == InstantProblem::kOutOfRange
                              : same(reading, withoutZone);
    if (!expected) {
      fault("the zone changed a reading with an offset, or gave none to one without",
            text,
            zone,
            "  with it " + shown(reading) + ", without it " + shown(withoutZone) + "\n");
    }
  } else if (withoutZone.problem == InstantProblem::kNone && !same(reading, withoutZone)) {
    fault("two readings differ", text, zone);
  }
  if (reading.problem == InstantProblem::kNoOffset && zone != nullptr) {
    fault("no offset, though there is a zone", text, zone);
  }

  const std::optional<std::int64_t> seconds = unixSeconds(trimmed(text));
  if (seconds) {
    const absl::Time value = absl::FromUnixSeconds(*seconds);
    const InstantReading expected =
        inRange(value) ? InstantReading{value} : InstantReading{value, InstantProblem::kOutOfRange};
    if (!same(reading, expected)) {
      fault("Unix seconds not read as their value", text, zone, "  read " + shown(reading) + "\n");
    }
  }
  if (!seconds && allDigits(trimmed(text)) && reading.problem == InstantProblem::kNone) {
    fault("more than 12 digits read as Unix seconds", text, zone);
  }

  checkOffsetWritten(offset);
  if (!seconds && reading.problem == InstantProblem::kOutOfRange) {
    // An offset or a zone moves a date and time by a day at most.
    const std::string_view year = trimmed(text).substr(0, 4);
    if (year != "0000" && year != "0001" && year != "9998" && year != "9999") {
      fault("a date and time out of range, though its year is far from the ends", text, zone);
    }
  }
  if (reading.problem != InstantProblem::kNone) return 0;
  if (!inRange(reading.instant)) fault("an instant out of range read", text, zone);
  if (absl::FromUnixSeconds(absl::ToUnixSeconds(reading.instant)) != reading.instant) {
    fault("an instant with a fraction of a second", text, zone, "  read " + shown(reading) + "\n");
  }
  if (zone != nullptr && withoutZone.problem == InstantProblem::kNoOffset) {
    checkLocalReading(text, *zone, reading.instant);
  }

  std::string utc;
  placing::appendUtcInstant(utc, reading.instant);
  const InstantReading utcAgain = placing::readInstant(utc, nullptr);
  // Written with the standard calendar; the time library's own breakdown
  // of the same instant is the reference.
  const absl::CivilSecond civil = absl::ToCivilSecond(reading.instant, absl::UTCTimeZone());
  char utcByLibrary[32];
  std::snprintf(utcByLibrary,
                sizeof utcByLibrary,
                "%04d-%02d-%02dT%02d:%02d:%02dZ",
                static_cast<int>(civil.year()),
                civil.month(),
                civil.day(),
                civil.hour(),
                civil.minute(),
                civil.second());
  if (!utcShape(utc) || !same(utcAgain, reading) || utc != utcByLibrary) {
    fault("written in UTC, it reads otherwise",
          text,
          zone,
          "  read " + shown(reading) + ", written \"" + escaped(utc) + "\", read back " +
              shown(utcAgain) + ", the time library breaks it down as \"" +
              std::string(utcByLibrary) + "\"\n");
  }
  std::string local;
  placing::appendLocalTime(local, reading.instant, offset);
  const InstantReading localAgain = placing::readInstant(local, nullptr);
  std::string offsetText;
  placing::appendUtcOffset(offsetText, offset);
  if (!local.ends_with(offsetText) || !same(localAgain, reading)) {
    fault("written as the local time at offset " + std::to_string(offset) + ", it reads otherwise",
          text,
          zone,
          "  read " + shown(reading) + ", written \"" + escaped(local) + "\", read back " +
              shown(localAgain) + "\n");
  }
  return 0;
}
