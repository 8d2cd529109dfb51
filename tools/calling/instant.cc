#include "tools/calling/instant.h"

#include <array>
#include <chrono>
#include <cstdint>

#include "absl/time/civil_time.h"

namespace telgeo::placing {
namespace {

constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

// Reads digits at `at` into `value`, exactly `count` of them.
bool readDigits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
  if (text.size() - at < count) return false;
  value = 0;
  for (std::size_t end = at + count; at < end; ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    value = value * 10 + (text[at] - '0');
  }
  return true;
}

bool readByte(std::string_view text, std::size_t& at, char byte) {
  if (at >= text.size() || text[at] != byte) return false;
  ++at;
  return true;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Unix seconds: digits, with a fraction that is dropped.
std::optional<absl::Time> readUnixSeconds(std::string_view text) {
  std::size_t at = 0;
  std::int64_t seconds = 0;
  constexpr std::size_t kMostDigits = 12;  // years past 30000 are no call record's
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (at == kMostDigits) return std::nullopt;
    seconds = seconds * 10 + (text[at] - '0');
    ++at;
  }
  if (at == 0) return std::nullopt;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  }
  if (at != text.size()) return std::nullopt;
  return absl::FromUnixSeconds(seconds);
}

// The offset after a date and time: 'Z', or '+' or '-' and hours, then
// minutes with or without a colon.
std::optional<int> readOffset(std::string_view text, std::size_t& at) {
  if (readByte(text, at, 'Z') || readByte(text, at, 'z')) return 0;
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
  const int sign = text[at] == '-' ? -1 : 1;
  ++at;
  int hours = 0;
  int minutes = 0;
  if (!readDigits(text, at, 2, hours)) return std::nullopt;
  if (at < text.size()) {
    readByte(text, at, ':');
    if (!readDigits(text, at, 2, minutes)) return std::nullopt;
  }
  constexpr int kMostHours = 23;
  if (hours > kMostHours || minutes >= 60) return std::nullopt;
  return sign * (hours * kSecondsPerHour + minutes * kSecondsPerMinute);
}

// The instant, or its problem when the times written from it could have a
// year of other than four digits, which no reader of them would read.
InstantReading inRange(absl::Time instant) {
  static const absl::Time kFirst = absl::FromCivil(absl::CivilSecond(1, 1, 1), absl::UTCTimeZone());
  static const absl::Time kEnd =
      absl::FromCivil(absl::CivilSecond(9999, 1, 1), absl::UTCTimeZone());
  if (instant < kFirst || instant >= kEnd) {
    return {absl::InfinitePast(), InstantProblem::kOutOfRange};
  }
  return {instant};
}

}  // namespace

InstantReading readInstant(std::string_view text, const absl::TimeZone* localZone) {
  text = trimmed(text);
  if (const std::optional<absl::Time> seconds = readUnixSeconds(text)) return inRange(*seconds);
  constexpr InstantReading kUnreadable{absl::InfinitePast(), InstantProblem::kUnreadable};
  std::size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!readDigits(text, at, 4, year) || !readByte(text, at, '-') ||
      !readDigits(text, at, 2, month) || !readByte(text, at, '-') ||
      !readDigits(text, at, 2, day)) {
    return kUnreadable;
  }
  if (!readByte(text, at, 'T') && !readByte(text, at, 't') && !readByte(text, at, ' ')) {
    return kUnreadable;
  }
  if (!readDigits(text, at, 2, hour) || !readByte(text, at, ':') ||
      !readDigits(text, at, 2, minute)) {
    return kUnreadable;
  }
  if (readByte(text, at, ':')) {
    if (!readDigits(text, at, 2, second)) return kUnreadable;
    if (readByte(text, at, '.') || readByte(text, at, ',')) {
      const std::size_t firstDigit = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == firstDigit) return kUnreadable;
    }
  }
  // 24:00 is no clock reading here, and a leap second's 60 reads as 59:59's next.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60) {
    return kUnreadable;
  }
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return kUnreadable;  // 31 June, 29 February 2026
  // A blank may part the time from its offset: "2026-12-14 13:30:00 +0000".
  readByte(text, at, ' ');
  if (at == text.size()) {
    if (localZone == nullptr) return {absl::InfinitePast(), InstantProblem::kNoOffset};
    return inRange(
        onLocalClock(absl::CivilSecond(year, month, day, hour, minute, second), *localZone));
  }
  const std::optional<int> offset = readOffset(text, at);
  if (!offset || at != text.size()) return kUnreadable;
  // Call records are read by the million: the clock's seconds are counted
  // from the day with the standard calendar rather than through a zone.
  const std::chrono::sys_seconds clock = std::chrono::sys_days{date} + std::chrono::hours{hour} +
                                         std::chrono::minutes{minute} +
                                         std::chrono::seconds{second - *offset};
  return inRange(absl::FromUnixSeconds(clock.time_since_epoch().count()));
}

InstantReading readInstant(absl::Time instant) { return inRange(instant); }

absl::Time onLocalClock(const absl::CivilSecond& civil, const absl::TimeZone& zone) {
  return zone.At(civil).pre;
}

std::string_view describe(InstantProblem problem) {
  switch (problem) {
    case InstantProblem::kNone:
      return "";
    case InstantProblem::kUnreadable:
      return "not a date and time (2026-12-14T13:30:00Z, with 'Z' or an offset) nor Unix seconds";
    case InstantProblem::kNoOffset:
      return "a date and time without an offset, and no zone to read it in";
    case InstantProblem::kOutOfRange:
      return "a date and time outside the years 0001 to 9998";
  }
  return "";
}

namespace {

// Two digits of `value` (0 to 99) at `at`.
void putTwoDigits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// The clock reading `seconds` after 1970-01-01T00:00:00 on a clock without
// offsets, as 2026-12-14T13:30:00.  A row writes three of these, so they
// are made from the day count with the standard calendar and written at
// once, not broken down by a time zone a character at a time.
void appendClockReading(std::string& out, std::int64_t seconds) {
  const std::chrono::sys_seconds clock{std::chrono::seconds{seconds}};
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(clock);
  const auto secondOfDay = static_cast<int>((clock - day).count());
  const std::chrono::year_month_day date{day};
  const int year = static_cast<int>(date.year());
  if (year >= 0 && year <= 9999) {
    std::array<char, 4> digits{};
    putTwoDigits(&digits[0], year / 100);
    putTwoDigits(&digits[2], year % 100);
    out.append(digits.data(), digits.size());
  } else {
    out += std::to_string(year);  // no instant that is read makes one (readInstant)
  }
  std::array<char, 15> text{};
  text[0] = '-';
  putTwoDigits(&text[1], static_cast<int>(static_cast<unsigned>(date.month())));
  text[3] = '-';
  putTwoDigits(&text[4], static_cast<int>(static_cast<unsigned>(date.day())));
  text[6] = 'T';
  putTwoDigits(&text[7], secondOfDay / kSecondsPerHour);
  text[9] = ':';
  putTwoDigits(&text[10], secondOfDay / kSecondsPerMinute % 60);
  text[12] = ':';
  putTwoDigits(&text[13], secondOfDay % kSecondsPerMinute);
  out.append(text.data(), text.size());
}

}  // namespace

void appendUtcInstant(std::string& out, absl::Time instant) {
  appendClockReading(out, absl::ToUnixSeconds(instant));
  out += 'Z';
}

void appendUtcOffset(std::string& out, int offsetSeconds) {
  const int minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / kSecondsPerMinute;
  std::array<char, 6> text{};
  text[0] = offsetSeconds < 0 ? '-' : '+';
  putTwoDigits(&text[1], minutes / 60);
  text[3] = ':';
  putTwoDigits(&text[4], minutes % 60);
  out.append(text.data(), text.size());
}

void appendLocalTime(std::string& out, absl::Time instant, int offsetSeconds) {
  // The clock on the offset as it is written, to the minute, so that the text
  // stands for the instant where a zone's offset had seconds (St John's until
  // 1935): a clock read on the whole offset would be as many seconds off.
  const int writtenOffset = offsetSeconds / kSecondsPerMinute * kSecondsPerMinute;
  appendClockReading(out, absl::ToUnixSeconds(instant) + writtenOffset);
  appendUtcOffset(out, offsetSeconds);
}

}  // namespace telgeo::placing
