#include "tools/calling/calling_times.h"

#include <algorithm>
#include <chrono>

#include "absl/time/civil_time.h"

namespace telgeo::placing {
namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
constexpr std::int64_t kDaysPerBlock = 16;
// Enough blocks for years of call records at every schedule.
constexpr std::size_t kMostBlocksKept = 1 << 14;

// The first instant at which the clock of `zone` reads `civil` or later:
// the earlier of a reading that happens twice, the moment the clocks skip
// past one that never happens.
absl::Time firstReaching(const absl::TimeZone& zone, const absl::CivilSecond& civil) {
  const absl::TimeZone::TimeInfo info = zone.At(civil);
  return info.kind == absl::TimeZone::TimeInfo::SKIPPED ? info.trans : info.pre;
}

int mondayFirst(absl::Weekday weekday) {
  // absl numbers Monday 0 too, but says nothing of it.
  switch (weekday) {
    case absl::Weekday::monday:
      return 0;
    case absl::Weekday::tuesday:
      return 1;
    case absl::Weekday::wednesday:
      return 2;
    case absl::Weekday::thursday:
      return 3;
    case absl::Weekday::friday:
      return 4;
    case absl::Weekday::saturday:
      return 5;
    case absl::Weekday::sunday:
      return 6;
  }
  return 0;
}

std::int64_t utcDayOf(absl::Time at) {
  const std::chrono::sys_seconds seconds{std::chrono::seconds{absl::ToUnixSeconds(at)}};
  return std::chrono::floor<std::chrono::days>(seconds).time_since_epoch().count();
}

}  // namespace

CallingTimes::CallingTimes(const Placer& placer, DailyWindow window, std::vector<WindowRule> rules)
    : placer_(placer), window_(window), rules_(std::move(rules)) {
  for (const Answer& answer : placer.answers()) {
    scheduleOfAnswer_.push_back(scheduleFor(answer.timeZones, answer.code, answer.country));
  }
}

bool CallingTimes::zoneStandsFor(std::uint32_t answer, std::string_view zone) {
  return !zone.empty() && !placer_.answers()[answer].timeZones.empty() &&
         zoneNamed(zone) != nullptr;
}

const absl::TimeZone* CallingTimes::zoneNamed(std::string_view name) {
  auto found = zones_.find(name);
  if (found == zones_.end()) {
    absl::TimeZone zone;
    std::optional<absl::TimeZone> loaded;
    if (absl::LoadTimeZone(std::string(name), &zone)) loaded = zone;
    found = zones_.emplace(std::string(name), loaded).first;
  }
  return found->second ? &*found->second : nullptr;
}

std::uint32_t CallingTimes::scheduleFor(std::string_view zoneNames, std::string_view code,
                                        std::string_view country) {
  // The codes matter only where a rule names them.
  const bool ruled = std::ranges::any_of(
      rules_, [&](const WindowRule& rule) { return rule.code == code || rule.code == country; });
  // Most answers share their zones with many others: looked up as they
  // are, a key is made only for a new schedule.
  std::string ruledKey;
  if (ruled) ruledKey.append(zoneNames).append("\n").append(code).append("\n").append(country);
  const std::string_view key = ruled ? std::string_view(ruledKey) : zoneNames;
  const auto found = scheduleByKey_.find(key);
  if (found != scheduleByKey_.end()) return found->second;

  Schedule schedule;
  schedule.week = weekWindowsFor(window_, rules_, code, country);
  for (std::string_view names = zoneNames; !names.empty();) {
    const std::size_t blank = std::min(names.find(' '), names.size());
    const absl::TimeZone* const zone = zoneNamed(names.substr(0, blank));
    if (zone == nullptr) {
      // A zone the database lacks: no time of the number's can be told.
      schedule.zones.clear();
      break;
    }
    schedule.zones.push_back(*zone);
    names.remove_prefix(std::min(blank + 1, names.size()));
  }
  const auto number = static_cast<std::uint32_t>(schedules_.size());
  schedules_.push_back(std::move(schedule));
  scheduleByKey_.emplace(std::string(key), number);
  return number;
}

CallingAnswer CallingTimes::answerAt(std::uint32_t answer, absl::Time at, std::string_view zone) {
  if (zoneStandsFor(answer, zone)) {
    const Answer& own = placer_.answers()[answer];
    return scheduleAt(scheduleFor(zone, own.code, own.country), at);
  }
  return scheduleAt(scheduleOfAnswer_[answer], at);
}

CallingAnswer CallingTimes::scheduleAt(std::uint32_t number, absl::Time at) {
  const Schedule& schedule = schedules_[number];
  CallingAnswer answer;
  if (schedule.zones.empty()) return answer;
  // Call records spread over months: what answers are made of is worked
  // out for a block of days at a time, each block with the days it looks
  // ahead, so that a record costs no reading of the zones' rules.
  const std::int64_t day = utcDayOf(at);
  const std::int64_t block = day / kDaysPerBlock - (day % kDaysPerBlock < 0 ? 1 : 0);
  const std::uint64_t key =
      static_cast<std::uint64_t>(number) << 32 | static_cast<std::uint32_t>(block);
  auto found = blocks_.find(key);
  if (found == blocks_.end()) {
    if (blocks_.size() >= kMostBlocksKept) blocks_.clear();
    found = blocks_.emplace(key, blockOf(schedule, block * kDaysPerBlock)).first;
  }
  for (const std::vector<OffsetFrom>& changes : found->second.offsets) {
    auto change = changes.begin();
    while (std::next(change) != changes.end() && std::next(change)->from <= at) ++change;
    if (std::ranges::find(answer.offsets, change->offset) == answer.offsets.end()) {
      answer.offsets.push_back(change->offset);
    }
  }
  answer.callable = Callable::kNo;
  // However far a block reaches, only kDaysLookedAhead count, so that an
  // answer does not depend on where its instant falls in its block.
  const absl::Time farthest = at + absl::Hours(24 * kDaysLookedAhead);
  for (const Stretch& stretch : found->second.stretches) {
    if (stretch.end <= at) continue;
    if (stretch.start > farthest) break;
    answer.callable = stretch.start <= at ? Callable::kYes : Callable::kNo;
    answer.from = std::max(stretch.start, at);
    if (stretch.end != absl::InfiniteFuture()) answer.until = stretch.end;
    break;
  }
  return answer;
}

CallingTimes::Block CallingTimes::blockOf(const Schedule& schedule, std::int64_t firstDay) const {
  Block block;
  block.stretches =
      callableStretches(schedule, firstDay - 1, firstDay + kDaysPerBlock + kDaysLookedAhead + 1);
  const absl::Time start = absl::FromUnixSeconds(firstDay * kSecondsPerDay);
  const absl::Time end = absl::FromUnixSeconds((firstDay + kDaysPerBlock) * kSecondsPerDay);
  for (const absl::TimeZone& zone : schedule.zones) {
    std::vector<OffsetFrom> changes{{absl::InfinitePast(), zone.At(start).offset}};
    absl::TimeZone::CivilTransition change;
    for (absl::Time after = start; zone.NextTransition(after, &change);) {
      // The change comes when the clock, on the offset it leaves, reads `from`.
      const absl::Time at =
          absl::FromCivil(change.from, absl::UTCTimeZone()) - absl::Seconds(changes.back().offset);
      if (at >= end || at <= after) break;
      changes.push_back({at, zone.At(at).offset});
      after = at;
    }
    block.offsets.push_back(std::move(changes));
  }
  return block;
}

std::vector<CallingTimes::Stretch> CallingTimes::callableStretches(const Schedule& schedule,
                                                                   std::int64_t firstDay,
                                                                   std::int64_t endDay) const {
  const absl::Time first = absl::FromUnixSeconds(firstDay * kSecondsPerDay);
  const absl::Time last = absl::FromUnixSeconds(endDay * kSecondsPerDay);
  std::vector<Stretch> common;
  for (std::size_t z = 0; z < schedule.zones.size(); ++z) {
    const absl::TimeZone& zone = schedule.zones[z];
    // The zone's own stretches, a window a local day, those that touch made one.
    std::vector<Stretch> own;
    const absl::CivilDay lastDay(absl::ToCivilDay(last, zone));
    for (absl::CivilDay local(absl::ToCivilDay(first, zone)); local <= lastDay; ++local) {
      const DailyWindow window = schedule.week[mondayFirst(absl::GetWeekday(local))];
      if (window.start >= window.end) continue;
      const absl::CivilSecond midnight(local);
      const Stretch stretch{firstReaching(zone, midnight + window.start * 60),
                            firstReaching(zone, midnight + window.end * 60)};
      if (stretch.start >= stretch.end) continue;  // a window inside a skipped hour
      if (!own.empty() && own.back().end >= stretch.start) {
        own.back().end = std::max(own.back().end, stretch.end);
      } else {
        own.push_back(stretch);
      }
    }
    // A window to midnight that the next day's window continues from
    // midnight runs on past the days looked at, to an end not known here.
    const DailyWindow lastWindow = schedule.week[mondayFirst(absl::GetWeekday(lastDay))];
    const DailyWindow nextWindow = schedule.week[mondayFirst(absl::GetWeekday(lastDay + 1))];
    if (!own.empty() && lastWindow.end == kMinutesPerDay && nextWindow.start == 0 &&
        nextWindow.end > 0 &&
        own.back().end == firstReaching(zone, absl::CivilSecond(lastDay + 1))) {
      own.back().end = absl::InfiniteFuture();
    }
    if (z == 0) {
      common = std::move(own);
      continue;
    }
    // What both lists cover: a walk along the two, each sorted.
    std::vector<Stretch> both;
    for (std::size_t a = 0, b = 0; a < common.size() && b < own.size();) {
      const absl::Time start = std::max(common[a].start, own[b].start);
      const absl::Time end = std::min(common[a].end, own[b].end);
      if (start < end) both.push_back({start, end});
      if (common[a].end < own[b].end) {
        ++a;
      } else {
        ++b;
      }
    }
    common = std::move(both);
  }
  return common;
}

}  // namespace telgeo::placing
