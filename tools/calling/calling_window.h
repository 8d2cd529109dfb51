// Calling windows: the hours of the called party's day in which a number may
// be called.  One window holds every day (08:00-21:00 unless the user says
// otherwise); a table of narrower windows by state, province or country
// code, and by days of the week, narrows it where the user's rules say so.
// The program ships no rules of its own: which bind a caller is the
// caller's to know.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telgeo::placing {

inline constexpr int kMinutesPerDay = 24 * 60;

// The local hours [start, end) of a day, in minutes after midnight; the end
// is not in the window.  start == end is a day with no hours at all, which
// only two windows that do not meet make.
struct DailyWindow {
  int start = 0;
  int end = 0;
  bool operator==(const DailyWindow&) const = default;
};

inline constexpr DailyWindow kDefaultWindow = {8 * 60, 21 * 60};

// "08:00-21:00": HH:MM-HH:MM, 24:00 as an end, the start before the end.
std::optional<DailyWindow> readDailyWindow(std::string_view text);

// The days of the week, Monday's bit first.
using WeekDays = std::uint8_t;
inline constexpr WeekDays kEveryDay = 0x7F;

// "Mon-Fri", "Sat", "Sun", "Sat-Sun", "Fri-Mon" (a range may wrap past
// Sunday): English three-letter names, any case.
std::optional<WeekDays> readWeekDays(std::string_view text);

// A row of the user's table: numbers whose state, province or country code
// is `code` may be called on `days` only inside `window`.
struct WindowRule {
  std::string code;
  WeekDays days = kEveryDay;
  DailyWindow window;
};

// Each weekday's window, Monday first.
using WeekWindows = std::array<DailyWindow, 7>;

// The week of a number whose answer has `code` and `country`: `base` every
// day, narrowed by each rule for either code that covers the day.  Where
// rules overlap, every one holds, so the narrowest wins.
WeekWindows weekWindowsFor(DailyWindow base, std::span<const WindowRule> rules,
                           std::string_view code, std::string_view country);

}  // namespace telgeo::placing
