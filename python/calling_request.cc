/*
 * Turns the keyword arguments of one module call into a CallingRequest, raising ValueError or
 * TypeError with the reason. It checks each keyword's type and, for columns, that there is one
 * value per number. It also pools CallingTimes objects: take() lends one inside a Lease, reusing
 * an idle one filed under the same window-and-rules key or building a new one. The Lease's
 * destructor hands it to giveBack(), which files it again under that key.
 */
#include "python/calling_request.h"

#include <algorithm>

#include "absl/time/clock.h"
#include "tools/placing/failure.h"
#include "tools/tables/calling_tables.h"

namespace py = pybind11;

namespace telgeo::python {
namespace {

using placing::Field;
using placing::FieldSource;

// Windows and rules of idle calling times kept at once: more than a program
// switches between.
constexpr std::size_t kMostKept = 8;

// A keyword's str; TypeError for anything else.
std::string strOf(py::handle given, std::string_view name, std::string_view what) {
  // Only a Python str passes; bytes or None here gives the TypeError naming `what` and the given
  // type.
  if (!py::isinstance<py::str>(given)) {
    throw py::type_error(std::string(name) + " is " + std::string(what) + ", not " +
                         typeWithArticle(given));
  }
  return given.cast<std::string>();
}

// A column given beside the numbers must have one value for each.
void checkLength(std::size_t length, std::size_t numbers, std::string_view name,
                 std::string_view values) {
  if (length != numbers) {
    throw py::value_error(std::string(name) + " has " + std::to_string(length) + " " +
                          std::string(values) + " for " + std::to_string(numbers) +
                          (numbers == 1 ? " number" : " numbers"));
  }
}

// The key of a window and its rules among the kept calling times.
std::string keyOf(placing::DailyWindow window, const std::vector<placing::WindowRule>& rules) {
  // Rules in another order give another key and so another pool entry; a window with start 540 and
  // end 1020 and no rules is keyed "540-1020".
  std::string key = std::to_string(window.start) + "-" + std::to_string(window.end);
  for (const placing::WindowRule& rule : rules) {
    key += "\n" + rule.code + "," + std::to_string(rule.days) + "," +
           std::to_string(rule.window.start) + "-" + std::to_string(rule.window.end);
  }
  return key;
}

}  // namespace

py::object messageOf(const placing::Failure& failure) {
  const std::string_view message = failure.what();
  // With surrogateescape, each byte that is not valid UTF-8 becomes a lone surrogate rather than a
  // decoding error; a null result still leaves Python's error set, which is rethrown.
  const auto text = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
      message.data(), static_cast<py::ssize_t>(message.size()), "surrogateescape"));
  if (!text) throw py::error_already_set();
  return text;
}

CallingRequest readCallingRequest(const CallingKeywords& keywords, std::span<const Field> fields,
                                  std::size_t numbers, const py::tuple& missing, bool oneNumber) {
  CallingRequest request;
  request.oneNumber = oneNumber;
  request.timeAsked = std::ranges::any_of(
      fields, [](Field field) { return sourceOf(field) == FieldSource::kInstant; });
  // The zone is read before at, because an instant given without an offset is read in it; without
  // at_zone the pointer below is null, and such an instant cannot be read.
  if (!keywords.atZone.is_none()) {
    const std::string name = strOf(keywords.atZone, "at_zone", "a zone's name (str)");
    request.atZone.emplace();
    if (!absl::LoadTimeZone(name, &*request.atZone)) {
      throw py::value_error("at_zone " + name + ": no such zone in the time-zone database");
    }
  }
  const absl::TimeZone* const zone = request.atZone ? &*request.atZone : nullptr;
  if (keywords.at.is_none()) {
    // To the second, as every instant given is read.
    request.at = absl::FromUnixSeconds(absl::ToUnixSeconds(absl::Now()));
  } else if (isOneInstant(keywords.at)) {
    request.at = readOneInstant(keywords.at, zone, "at");
  } else if (oneNumber) {
    throw py::type_error("at is one instant for one number, not " + typeWithArticle(keywords.at));
  } else {
    request.atColumn.emplace(keywords.at, zone, missing);
    checkLength(request.atColumn->size(), numbers, "at", "instants");
  }
  if (!keywords.window.is_none()) {
    const std::string text = strOf(keywords.window, "window", "HH:MM-HH:MM (str)");
    const std::optional<placing::DailyWindow> window = placing::readDailyWindow(text);
    if (!window) {
      throw py::value_error("window takes HH:MM-HH:MM, its start before its end; not " + text);
    }
    request.window = *window;
  }
  if (!keywords.windows.is_none()) {
    if (!py::isinstance<py::bytes>(keywords.windows) &&
        !py::isinstance<py::str>(keywords.windows)) {
      throw py::type_error("windows is a table's path, not " + typeWithArticle(keywords.windows));
    }
    const auto path = keywords.windows.cast<std::string>();
    try {
      // The path was copied to a std::string while the GIL was held; only the table load runs
      // without it.
      const py::gil_scoped_release released;
      request.rules = placing::loadWindowRules(path);
    } catch (const placing::Failure& failure) {
      // The caller's own table: what is wrong with it is a bad request.
      PyErr_SetObject(PyExc_ValueError, messageOf(failure).ptr());
      throw py::error_already_set();
    }
  }
  if (!keywords.postalCodes.is_none()) {
    request.postalCodes = true;
    if (oneNumber) {
      // One number's code is wrapped in a one-element tuple so it is read as a column of length
      // one.
      request.postalColumn.emplace(
          py::make_tuple(keywords.postalCodes), missing, ColumnOf::kZipCodes);
    } else {
      request.postalColumn.emplace(keywords.postalCodes, missing, ColumnOf::kZipCodes);
      checkLength(request.postalColumn->size(), numbers, "postal_codes", "ZIP codes");
    }
  }
  return request;
}

std::unique_ptr<CallingTimesPool::Lease> CallingTimesPool::take(
    placing::DailyWindow window, const std::vector<placing::WindowRule>& rules) {
  std::string key = keyOf(window, rules);
  std::unique_ptr<placing::CallingTimes> times;
  {
    // The lock covers only the lookup. A miss builds below, outside the lock, so two threads that
    // miss on one key each build their own, and both are filed on return.
    const std::lock_guard lock(mutex_);
    const auto found = idle_.find(key);
    if (found != idle_.end() && !found->second.empty()) {
      times = std::move(found->second.back());
      found->second.pop_back();
    }
  }
  if (!times) times = std::make_unique<placing::CallingTimes>(placer_, window, rules);
  return std::make_unique<Lease>(*this, std::move(key), std::move(times));
}

void CallingTimesPool::giveBack(std::string key, std::unique_ptr<placing::CallingTimes> times) {
  const std::lock_guard lock(mutex_);
  // Only distinct keys are capped: a ninth key empties the whole map before it is filed, while one
  // key may collect any number of idle objects.
  if (!idle_.contains(key) && idle_.size() >= kMostKept) idle_.clear();
  idle_[std::move(key)].push_back(std::move(times));
}

}  // namespace telgeo::python
