// Calling answers over arbitrary instants from 1900 to 2200, windows, a
// rule and numbers with up to two real zones (as many as the shipped table
// gives one), each zone's clock read from the time-zone database: the
// offsets are the zones' own at the instant, distinct, within 14 hours of
// UTC; the number is callable just when its stretch starts at the instant;
// in the stretch every zone's clock is inside that day's window, and at its
// end one is not; before it, from the instant on, the clocks never all are;
// a stretch without an end lasts a week at least; and an answer is the same
// whatever was asked before it.  A clock reading that a zone shows twice
// (the night the clocks go back) is left out of the checks: which of the two
// counts is the library's choice, the first.
//   input: a flags byte (bits 0-1: numbers, one to three; bit 2: a rule;
//          bit 3: a second instant; bit 4: a ZIP code's zone; bit 5: the
//          instant moved to near the next change of offset of the first
//          number's first zone), 8 bytes of instant, 4 of window, for each
//          number a byte (its code, and the number of its zones modulo 3)
//          and a byte for each zone, then the rule's code, days and window
//          (6 bytes), the second instant's distance (4 bytes) and the ZIP
//          code's zone (1 byte), as the flags ask, and last the distance from
//          the change (a byte, 5 minutes a step, 128 at the change).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "tools/calling/calling_times.h"
#include "tools/calling/calling_window.h"
#include "tools/placing/placer.h"

namespace telgeo::fuzz {
namespace {

using placing::Callable;
using placing::CallingAnswer;
using placing::DailyWindow;
using placing::WeekWindows;

constexpr std::array<const char*, 8> kZoneNames = {"America/New_York",
                                                   "America/St_Johns",
                                                   "Pacific/Guam",
                                                   "Pacific/Honolulu",
                                                   "America/Phoenix",
                                                   "America/Denver",
                                                   "Pacific/Apia",
                                                   "Pacific/Kiritimati"};
// The codes of the answers and of the rule; every answer is of "US".
constexpr std::array<const char*, 4> kCodes = {"NY", "NL", "GU", "US"};
constexpr std::int64_t kFirstSecond = -2208988800;  // 1900-01-01T00:00:00Z
constexpr std::int64_t kLastSecond = 7258118400;    // 2200-01-01T00:00:00Z
constexpr int kMostOffsetSeconds = 14 * 3600;

const absl::TimeZone& zoneNumbered(std::size_t n) {
  static const std::array<absl::TimeZone, kZoneNames.size()> zones = [] {
    std::array<absl::TimeZone, kZoneNames.size()> loaded;
    for (std::size_t i = 0; i < kZoneNames.size(); ++i) {
      if (!absl::LoadTimeZone(kZoneNames[i], &loaded[i])) {
        std::fprintf(stderr, "fuzz_calling_times: no zone %s in the database\n", kZoneNames[i]);
        std::abort();
      }
    }
    return loaded;
  }();
  return zones[n];
}

DailyWindow windowOf(Cursor& in) {
  const int start = in.word() % placing::kMinutesPerDay;
  const int end = start + 1 + in.word() % (placing::kMinutesPerDay - start);
  return {start, end};
}

struct NumberCase {
  std::vector<std::size_t> zones;  // into kZoneNames
  std::string code;
};

struct Case {
  absl::Time at;
  DailyWindow window;
  std::vector<NumberCase> numbers;
  std::optional<placing::WindowRule> rule;
  std::optional<absl::Time> secondAt;
  std::optional<std::size_t> zipZone;  // into kZoneNames, or past it for a name it lacks
};

Case caseOf(Cursor in) {
  Case c;
  const std::uint8_t flags = in.byte();
  std::uint64_t instant = 0;
  for (int i = 0; i < 8; ++i) instant |= static_cast<std::uint64_t>(in.byte()) << (8 * i);
  c.at = absl::FromUnixSeconds(kFirstSecond +
                               static_cast<std::int64_t>(instant % (kLastSecond - kFirstSecond)));
  c.window = windowOf(in);
  const int numbers = (flags & 3) % 3 + 1;
  for (int n = 0; n < numbers; ++n) {
    const std::uint8_t shape = in.byte();
    NumberCase number;
    number.code = kCodes[(shape >> 2) % kCodes.size()];
    for (int z = 0; z < (shape & 3) % 3; ++z) {
      number.zones.push_back(in.byte() % kZoneNames.size());
    }
    c.numbers.push_back(number);
  }
  if (flags & 4) {
    placing::WindowRule rule;
    rule.code = kCodes[in.byte() % kCodes.size()];
    rule.days = in.byte() & placing::kEveryDay;
    if (rule.days == 0) rule.days = placing::kEveryDay;
    rule.window = windowOf(in);
    c.rule = rule;
  }
  if (flags & 8) {
    const std::uint32_t low = in.word();
    const std::uint32_t bits = low | static_cast<std::uint32_t>(in.word()) << 16;
    constexpr std::int64_t kDay = 86400;
    c.secondAt = c.at + absl::Seconds(static_cast<std::int64_t>(bits % (12 * kDay)) - 2 * kDay);
  }
  if (flags & 16) c.zipZone = in.byte() % (kZoneNames.size() + 1);
  // Near the first number's first zone's next change of offset, where the
  // clocks do what the checks are for.
  const std::uint8_t near = in.byte();
  if ((flags & 32) && !c.numbers[0].zones.empty()) {
    const absl::TimeZone& zone = zoneNumbered(c.numbers[0].zones[0]);
    absl::TimeZone::CivilTransition change;
    if (zone.NextTransition(c.at, &change)) {
      c.at = zone.At(change.to).trans + absl::Minutes(5 * (near - 128));
    }
  }
  return c;
}

std::string zoneList(const std::vector<std::size_t>& zones) {
  std::string names;
  for (const std::size_t z : zones) {
    if (!names.empty()) names += ' ';
    names += kZoneNames[z];
  }
  return names;
}

std::string timeText(absl::Time t) {
  return absl::FormatTime("%Y-%m-%dT%H:%M:%SZ", t, absl::UTCTimeZone());
}

std::string windowText(const DailyWindow& w) {
  char text[16];
  std::snprintf(
      text, sizeof text, "%02d:%02d-%02d:%02d", w.start / 60, w.start % 60, w.end / 60, w.end % 60);
  return text;
}

std::string describe(const Case& c) {
  std::string out =
      "  at      = " + timeText(c.at) + "\n  window  = " + windowText(c.window) + "\n";
  for (std::size_t n = 0; n < c.numbers.size(); ++n) {
    out += "  number " + std::to_string(n) + ": " + c.numbers[n].code + " \"" +
           zoneList(c.numbers[n].zones) + "\"\n";
  }
  if (c.rule) {
    out += "  rule    = " + c.rule->code + " days " + std::to_string(c.rule->days) + " " +
           windowText(c.rule->window) + "\n";
  }
  if (c.secondAt) out += "  then at = " + timeText(*c.secondAt) + "\n";
  if (c.zipZone) {
    out += "  ZIP zone " +
           std::string(*c.zipZone < kZoneNames.size() ? kZoneNames[*c.zipZone] : "Not/AZone") +
           "\n";
  }
  return out;
}

std::string describe(const CallingAnswer& a) {
  std::string out = "  offsets";
  for (const int offset : a.offsets) out += " " + std::to_string(offset);
  out += "\n  callable " + std::string(a.callable == Callable::kYes  ? "yes"
                                       : a.callable == Callable::kNo ? "no"
                                                                     : "unknown");
  out += "\n  from     " + (a.from ? timeText(*a.from) : std::string("none"));
  out += "\n  until    " + (a.until ? timeText(*a.until) : std::string("none")) + "\n";
  return out;
}

[[noreturn]] void fault(const std::string& what, const Case& c, std::size_t number,
                        const CallingAnswer& answer, const std::string& more = {}) {
  std::fprintf(stderr,
               "\n==== tel-geo fuzz finding: %s\n%s  asked of number %zu\n%s%s",
               what.c_str(),
               describe(c).c_str(),
               number,
               describe(answer).c_str(),
               more.c_str());
  std::abort();
}

int mondayFirst(absl::Weekday day) {
  constexpr std::array<absl::Weekday, 7> kWeek = {absl::Weekday::monday,
                                                  absl::Weekday::tuesday,
                                                  absl::Weekday::wednesday,
                                                  absl::Weekday::thursday,
                                                  absl::Weekday::friday,
                                                  absl::Weekday::saturday,
                                                  absl::Weekday::sunday};
  return static_cast<int>(std::find(kWeek.begin(), kWeek.end(), day) - kWeek.begin());
}

// The window of each weekday for a number of `code` in the US: the base
// window, narrowed by the rule on its days when it names either code.
WeekWindows weekOf(const Case& c, const std::string& code) {
  WeekWindows week;
  week.fill(c.window);
  if (!c.rule || (c.rule->code != code && c.rule->code != "US")) return week;
  for (int day = 0; day < 7; ++day) {
    if ((c.rule->days & (1 << day)) == 0) continue;
    DailyWindow& w = week[day];
    w = {std::max(w.start, c.rule->window.start), std::min(w.end, c.rule->window.end)};
    if (w.start >= w.end) w = {};
  }
  return week;
}

// Whether every zone's clock at `t` is inside that day's window; nothing
// when a zone's clock shows a reading that it shows twice.
std::optional<bool> allInside(const std::vector<std::size_t>& zones, const WeekWindows& week,
                              absl::Time t) {
  bool inside = true;
  for (const std::size_t z : zones) {
    const absl::TimeZone& zone = zoneNumbered(z);
    const absl::CivilSecond clock = absl::ToCivilSecond(t, zone);
    if (zone.At(clock).kind == absl::TimeZone::TimeInfo::REPEATED) return std::nullopt;
    const DailyWindow& w = week[mondayFirst(absl::GetWeekday(absl::CivilDay(clock)))];
    const int second = clock.hour() * 3600 + clock.minute() * 60 + clock.second();
    inside = inside && w.start * 60 <= second && second < w.end * 60;
  }
  return inside;
}

bool sameAnswer(const CallingAnswer& a, const CallingAnswer& b) {
  return std::ranges::equal(a.offsets, b.offsets) && a.callable == b.callable && a.from == b.from &&
         a.until == b.until;
}

void checkAnswer(const Case& c, std::size_t number, const std::vector<std::size_t>& zones,
                 absl::Time at, const CallingAnswer& answer) {
  const auto failIf = [&](bool faulty, const std::string& what, const std::string& more = {}) {
    if (faulty) fault(what + " (at " + timeText(at) + ")", c, number, answer, more);
  };
  if (zones.empty()) {
    failIf(answer.callable != Callable::kUnknown || !answer.offsets.empty() || answer.from ||
               answer.until,
           "an answer without zones that tells a time");
    return;
  }
  std::vector<int> offsets;
  for (const std::size_t z : zones) {
    const int offset = zoneNumbered(z).At(at).offset;
    if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) {
      offsets.push_back(offset);
    }
  }
  failIf(!std::ranges::equal(answer.offsets, offsets), "not the zones' offsets, each once");
  for (const int offset : answer.offsets) {
    failIf(offset < -kMostOffsetSeconds || offset > kMostOffsetSeconds,
           "an offset more than 14 hours from UTC");
  }
  failIf(answer.callable == Callable::kUnknown, "zones known, but not whether it is callable");
  failIf(answer.until && !answer.from, "a stretch with an end and no start");
  failIf((answer.callable == Callable::kYes) != (answer.from == at),
         "callable, but its stretch does not start at the instant, or the other way round");

  const WeekWindows week = weekOf(c, c.numbers[number].code);
  const auto inside = [&](absl::Time t) { return allInside(zones, week, t); };
  const auto never = [&](absl::Time t) { return inside(t) == false; };
  const auto surely = [&](absl::Time t) { return inside(t) == true; };
  // Samples of a stretch of time, its ends aside.
  const auto samples = [](absl::Time from, absl::Time to) {
    std::vector<absl::Time> times;
    const absl::Duration step = std::max(absl::Minutes(1), (to - from) / 96);
    for (absl::Time t = from + step; t < to; t += step) times.push_back(t);
    return times;
  };

  if (!answer.from) {
    failIf(answer.callable != Callable::kNo, "no stretch, yet callable");
    const absl::Time weekLater = at + absl::Hours(7 * 24);
    failIf(surely(at), "every clock in its window, yet no stretch");
    for (const absl::Time t : samples(at, weekLater)) {
      failIf(surely(t), "no stretch, yet every clock is in its window at " + timeText(t));
    }
    return;
  }
  const absl::Time from = *answer.from;
  // A stretch without an end lasts past the days looked at: a week from the
  // instant at least.
  const absl::Time until = answer.until.value_or(at + absl::Hours(7 * 24));
  failIf(from < at, "a stretch that starts before the instant");
  failIf(from >= until, "a stretch that ends before it starts");
  failIf(never(from), "at the stretch's start a clock is out of its window");
  failIf(never(until - absl::Seconds(1)), "before the stretch's end a clock is out of its window");
  failIf(answer.until && surely(until), "at the stretch's end every clock is still in its window");
  for (const absl::Time t : samples(from, until)) {
    failIf(never(t), "in the stretch a clock is out of its window at " + timeText(t));
  }
  if (from > at) {
    failIf(surely(at), "every clock in its window, yet not callable");
    failIf(surely(from - absl::Seconds(1)), "the stretch starts later than it might");
    for (const absl::Time t : samples(at, from)) {
      failIf(surely(t), "a stretch is missed: every clock in its window at " + timeText(t));
    }
  }
}

// Every answer a number may have, by code and zones, in one Placer made
// once: a Placer's keys take megabytes to fill, far longer than a case.
std::uint32_t answerOf(const NumberCase& number) {
  std::size_t zones = 0;  // none, one of eight, or two
  if (number.zones.size() == 1) zones = 1 + number.zones[0];
  if (number.zones.size() == 2)
    zones = 1 + kZoneNames.size() * (1 + number.zones[0]) + number.zones[1];
  const std::size_t code = std::find(kCodes.begin(), kCodes.end(), number.code) - kCodes.begin();
  constexpr std::size_t kZoneLists = 1 + kZoneNames.size() * (1 + kZoneNames.size());
  return placing::Placer::kFirstTableAnswer + static_cast<std::uint32_t>(code * kZoneLists + zones);
}

const placing::Placer& placer() {
  static const placing::Placer made = [] {
    std::vector<placing::Answer> answers;
    for (const char* code : kCodes) {
      std::vector<std::vector<std::size_t>> lists = {{}};
      for (std::size_t a = 0; a < kZoneNames.size(); ++a) lists.push_back({a});
      for (std::size_t a = 0; a < kZoneNames.size(); ++a) {
        for (std::size_t b = 0; b < kZoneNames.size(); ++b) lists.push_back({a, b});
      }
      for (const auto& zones : lists) {
        answers.push_back(
            {placing::Status::kFound, "Place", code, "US", zoneList(zones), "fixed-line", ""});
        if (answerOf({zones, code}) != placing::Placer::kFirstTableAnswer + answers.size() - 1) {
          std::abort();  // the numbering above is wrong
        }
      }
    }
    return placing::Placer({}, std::move(answers));
  }();
  return made;
}

}  // namespace
}  // namespace telgeo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo;
  using namespace telgeo::fuzz;
  const Case c = caseOf(Cursor(data, size));
  std::vector<placing::WindowRule> rules;
  if (c.rule) rules.push_back(*c.rule);
  placing::CallingTimes times(placer(), c.window, rules);
  // Asked only of the second instant, for what the first left behind.
  std::optional<placing::CallingTimes> fresh;
  if (c.secondAt) fresh.emplace(placer(), c.window, rules);
  const std::string zipZone = !c.zipZone                       ? ""
                              : *c.zipZone < kZoneNames.size() ? kZoneNames[*c.zipZone]
                                                               : "Not/AZone";

  for (std::size_t n = 0; n < c.numbers.size(); ++n) {
    const std::uint32_t answer = answerOf(c.numbers[n]);
    // A ZIP code's zone stands for a number's own zones when it has some.
    std::vector<std::size_t> zones = c.numbers[n].zones;
    if (c.zipZone && *c.zipZone < kZoneNames.size() && !zones.empty()) zones = {*c.zipZone};

    const CallingAnswer first = times.answerAt(answer, c.at, zipZone);
    checkAnswer(c, n, zones, c.at, first);
    if (!c.secondAt) continue;
    const CallingAnswer second = times.answerAt(answer, *c.secondAt, zipZone);
    checkAnswer(c, n, zones, *c.secondAt, second);
    if (!sameAnswer(times.answerAt(answer, c.at, zipZone), first)) {
      fault("asked again after another instant, the answer changed", c, n, first);
    }
    if (!sameAnswer(fresh->answerAt(answer, *c.secondAt, zipZone), second)) {
      fault("the answer depends on what was asked before", c, n, second);
    }
  }
  return 0;
}
