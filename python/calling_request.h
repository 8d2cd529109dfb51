// What a call of the module asks of the fields decided at an instant, read
// from its keywords as tel-geo-batch reads its options: at (--at, or
// --at-column's column), at_zone (--at-zone), window (--window), windows
// (--windows) and the postal codes (--postal-column's column), with the
// batch's words for each mistake.  And the calling times that work the
// answers out, kept between calls: each is worked out for a window and its
// rules, and keeps the days it has worked out.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "python/instant_column.h"
#include "python/number_column.h"
#include "tools/answers/field.h"
#include "tools/calling/calling_times.h"
#include "tools/calling/calling_window.h"
#include "tools/placing/failure.h"
#include "tools/placing/placer.h"

namespace telgeo::python {

// The keywords as given; None for each not given.  The package hands them
// over together, as one object of the module's own.
struct CallingKeywords {
  pybind11::object at = pybind11::none();
  pybind11::object atZone = pybind11::none();
  pybind11::object window = pybind11::none();
  pybind11::object windows = pybind11::none();
  pybind11::object postalCodes = pybind11::none();
};

struct CallingRequest {
  bool timeAsked = false;    // a field decided at an instant is asked for
  bool postalCodes = false;  // the numbers come with postal codes
  bool oneNumber = false;    // place() of one number
  std::optional<absl::TimeZone> atZone;
  absl::Time at;  // the instant of every number, when they bring none of their own
  std::optional<InstantColumn> atColumn;
  std::optional<NumberColumn> postalColumn;
  placing::DailyWindow window = placing::kDefaultWindow;
  std::vector<placing::WindowRule> rules;

  // Whether the answers need calling times at all.
  bool needsTimes() const { return timeAsked || postalCodes; }
  // Whether the fields it decides are worked out for each number, not once
  // for each schedule (which one number alone does not repay).
  bool perNumber() const { return atColumn.has_value() || postalCodes || oneNumber; }
};

// Reads the keywords of a call that places `numbers` numbers and asks for
// `fields`.  `oneNumber`: place() of one number, whose at is one instant and
// whose postal code is one code.  ValueError or TypeError for a mistake.
CallingRequest readCallingRequest(const CallingKeywords& keywords,
                                  std::span<const placing::Field> fields, std::size_t numbers,
                                  const pybind11::tuple& missing, bool oneNumber);

// A Failure's message as Python shows it: the file system's bytes in paths
// decoded as os.fsdecode decodes a name.
pybind11::object messageOf(const placing::Failure& failure);

// CallingTimes for a placer's answers, each lent to one caller at a time
// (it is not safe for two threads at once), and kept for the next call
// with the same window and rules.
class CallingTimesPool {
 public:
  explicit CallingTimesPool(const placing::Placer& placer) : placer_(placer) {}

  class Lease {
   public:
    Lease(CallingTimesPool& pool, std::string key, std::unique_ptr<placing::CallingTimes> times)
        : pool_(pool), key_(std::move(key)), times_(std::move(times)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { pool_.giveBack(std::move(key_), std::move(times_)); }

    placing::CallingTimes& operator*() const { return *times_; }
    placing::CallingTimes* operator->() const { return times_.get(); }

   private:
    CallingTimesPool& pool_;
    std::string key_;
    std::unique_ptr<placing::CallingTimes> times_;
  };

  // Calling times under `window` narrowed by `rules`, the caller's alone
  // until the lease ends.  Call without the GIL: making one loads zones.
  std::unique_ptr<Lease> take(placing::DailyWindow window,
                              const std::vector<placing::WindowRule>& rules);

 private:
  void giveBack(std::string key, std::unique_ptr<placing::CallingTimes> times);

  const placing::Placer& placer_;
  std::mutex mutex_;
  // Idle ones by window and rules; dropped whole past a few of those.
  std::map<std::string, std::vector<std::unique_ptr<placing::CallingTimes>>> idle_;
};

}  // namespace telgeo::python
