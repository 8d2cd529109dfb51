// When a placed number may be called: the offsets and local times of its
// zones at an instant, and the first stretch of time, at or after it, in
// which the clock is inside the calling window in every one of them.  Zones
// and their rules come from the system's time-zone database; each zone that
// a table of answers names is loaded once, on first use.
//
// A number's zones and the week of windows that holds for its state,
// province or country make its schedule; a table's answers share a few
// dozen.  The stretches of a schedule, and its zones' offsets, are worked
// out for the days around an instant and kept, so that a list of call
// records, an instant each, reads no zone's rules for most records.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/time/time.h"
#include "tools/calling/calling_window.h"
#include "tools/placing/placer.h"

namespace telgeo::placing {

enum class Callable : std::uint8_t {
  kUnknown,  // no zone is known
  kYes,
  kNo,
};

struct CallingAnswer {
  // Distinct, in the order of the zones; seconds east of UTC.  A number has
  // one or two zones: kept within the answer, not on the heap, as a list of
  // call records makes an answer a record.
  absl::InlinedVector<int, 4> offsets;
  Callable callable = Callable::kUnknown;
  // The first stretch, at or after the instant, in which every zone is in
  // its window: from the instant itself when it is callable.  None when no
  // zone is known, or the windows never meet in the days looked at; no
  // `until` alone when the stretch lasts past them (windows of the whole day
  // that meet at midnight, day after day).
  std::optional<absl::Time> from;
  std::optional<absl::Time> until;
};

// How far ahead a callable stretch is looked for: a week and a day, so that
// days of a narrower window and a night between are crossed.
inline constexpr int kDaysLookedAhead = 8;

class CallingTimes {
 public:
  // For the answers of `placer` (which must outlive this), under `window`
  // every day narrowed by `rules`.
  CallingTimes(const Placer& placer, DailyWindow window, std::vector<WindowRule> rules);

  // Answer `answer`'s calling answer at `at`.  A zone name in `zone` (a
  // postal code's) stands for the answer's own zones (zoneStandsFor).
  CallingAnswer answerAt(std::uint32_t answer, absl::Time at, std::string_view zone = {});

  // The schedule an answer has; answers of one schedule have one calling
  // answer at any instant.
  std::uint32_t scheduleOf(std::uint32_t answer) const { return scheduleOfAnswer_[answer]; }
  // The schedules made so far: every answer's, and those of postal codes'
  // zones met since.
  std::uint32_t scheduleCount() const { return static_cast<std::uint32_t>(schedules_.size()); }
  CallingAnswer scheduleAt(std::uint32_t schedule, absl::Time at);

  // Whether a postal code's zone `zone` stands for answer `answer`'s zones:
  // when the database has it and the answer has zones of its own, those of
  // a number placed on the map, not a toll-free or junk one.
  bool zoneStandsFor(std::uint32_t answer, std::string_view zone);

 private:
  struct Schedule {
    std::vector<absl::TimeZone> zones;  // none: no zone known
    WeekWindows week;
  };
  struct Stretch {
    absl::Time start;
    absl::Time end;
  };
  // A zone's offset from an instant on.
  struct OffsetFrom {
    absl::Time from;
    int offset;
  };
  // What a schedule's answers at the instants of a block of UTC days are
  // made of, worked out once for the block.
  struct Block {
    // From the block's first day, with the days looked ahead.
    std::vector<Stretch> stretches;
    // Zone by zone, the offsets over the block's days: the first from
    // before them, then one for each change, as few nights a year have.
    std::vector<std::vector<OffsetFrom>> offsets;
  };

  // The zone of that name from the database, loaded once; none if it lacks it.
  const absl::TimeZone* zoneNamed(std::string_view name);
  std::uint32_t scheduleFor(std::string_view zoneNames, std::string_view code,
                            std::string_view country);
  // The stretches in which all the schedule's zones are in their windows,
  // over the local days that meet UTC days [firstDay, endDay].
  std::vector<Stretch> callableStretches(const Schedule& schedule, std::int64_t firstDay,
                                         std::int64_t endDay) const;
  // The block of UTC days from `firstDay` for schedule `number`.
  Block blockOf(const Schedule& schedule, std::int64_t firstDay) const;

  const Placer& placer_;
  DailyWindow window_;
  std::vector<WindowRule> rules_;
  std::map<std::string, std::optional<absl::TimeZone>, std::less<>> zones_;
  std::vector<Schedule> schedules_;
  std::map<std::string, std::uint32_t, std::less<>> scheduleByKey_;
  std::vector<std::uint32_t> scheduleOfAnswer_;
  // By schedule and block of UTC days; dropped whole when it grows past a
  // bound.
  std::unordered_map<std::uint64_t, Block> blocks_;
};

}  // namespace telgeo::placing
