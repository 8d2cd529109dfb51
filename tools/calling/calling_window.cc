/*
 * Reads the user's calling window and weekday ranges, and builds a number's week by narrowing a
 * base window with every rule that names its code or country. readDailyWindow and readWeekDays use
 * the clock and day-name helpers; weekWindowsFor takes already-read rules. The functions share no
 * state, so they can be called in any order.
 */
#include "tools/calling/calling_window.h"

#include <algorithm>

namespace telgeo::placing {
namespace {

// HH:MM at the start of `text`, moved past; 24:00 only when `endOfDay`.
std::optional<int> readClock(std::string_view& text, bool endOfDay) {
  constexpr std::size_t kLength = 5;
  // The length is checked first, so the colon and the four digit positions are all inside the
  // text.
  if (text.size() < kLength || text[2] != ':') return std::nullopt;
  for (const std::size_t at : {0, 1, 3, 4}) {
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  text.remove_prefix(kLength);
  const int clock = hours * 60 + minutes;
  // "24:00" gives 1440 and is taken only as an end; "23:60" fails on its minutes and "24:01" fails
  // on its clock.
  if (minutes >= 60 || clock > kMinutesPerDay || (clock == kMinutesPerDay && !endOfDay)) {
    return std::nullopt;
  }
  return clock;
}

std::optional<int> dayNumber(std::string_view name) {
  constexpr std::array<std::string_view, 7> kDays = {
      "mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  if (name.size() != 3) return std::nullopt;
  std::string lower(name);
  // Setting bit 0x20 lowercases ASCII capitals, so "MON" and "Mon" both match "mon".
  for (char& c : lower) c = static_cast<char>(c | 0x20);
  const auto found = std::ranges::find(kDays, lower);
  if (found == kDays.end()) return std::nullopt;
  // The index is the day's bit: Monday 0 through Sunday 6.
  return static_cast<int>(found - kDays.begin());
}

}  // namespace

std::optional<DailyWindow> readDailyWindow(std::string_view text) {
  const std::optional<int> start = readClock(text, false);
  if (!start || text.empty() || text[0] != '-') return std::nullopt;
  text.remove_prefix(1);
  const std::optional<int> end = readClock(text, true);
  // Start must be before end, so "21:00-08:00" is rejected; a window never wraps past midnight.
  if (!end || !text.empty() || *start >= *end) return std::nullopt;
  return DailyWindow{*start, *end};
}

std::optional<WeekDays> readWeekDays(std::string_view text) {
  const std::size_t dash = text.find('-');
  const std::optional<int> first = dayNumber(text.substr(0, dash));
  if (!first) return std::nullopt;
  // With no dash, substr(0, npos) is the whole text, so a single name yields its one bit.
  if (dash == std::string_view::npos) return static_cast<WeekDays>(1u << *first);
  const std::optional<int> last = dayNumber(text.substr(dash + 1));
  if (!last) return std::nullopt;
  WeekDays days = 0;
  // The step wraps modulo 7: "Fri-Mon" visits 4, 5, 6, 0 and gives 0x71; "Mon-Mon" stops after one
  // day.
  for (int day = *first;; day = (day + 1) % 7) {
    days |= static_cast<WeekDays>(1u << day);
    if (day == *last) break;
  }
  return days;
}

WeekWindows weekWindowsFor(DailyWindow base, std::span<const WindowRule> rules,
                           std::string_view code, std::string_view country) {
  WeekWindows week;
  week.fill(base);
  for (const WindowRule& rule : rules) {
    // A rule with an empty code never applies; otherwise it matches the number's own code or its
    // country.
    if (rule.code.empty() || (rule.code != code && rule.code != country)) continue;
    for (std::size_t day = 0; day < week.size(); ++day) {
      if ((rule.days & (1u << day)) == 0) continue;
      DailyWindow& window = week[day];
      // Each covered day is intersected: 08:00-21:00 (480-1260) under a 09:00-20:00 rule
      // (540-1200) becomes 540-1200.
      window.start = std::max(window.start, rule.window.start);
      window.end = std::min(window.end, rule.window.end);
      // Windows that do not meet leave no hour of the day.
      if (window.start >= window.end) window = {};
    }
  }
  return week;
}

}  // namespace telgeo::placing
