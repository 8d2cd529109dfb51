/*
 * Converts Python values into absl::Time and back. Each single value goes through fromObject(),
 * which sorts it by Python type into an ObjectInstant. Its outcome tells the caller whether it got
 * an instant, a missing value, a known kind that could not be read, or no kind of instant at all;
 * readOneInstant() turns the last two into ValueError and TypeError. InstantColumn settles at
 * construction how its values are stored and keeps a reference to them; read() then decodes one
 * slice per call. utcDateTime() and unixNanoseconds() go from absl::Time back to Python's and
 * pandas' forms.
 */
#include "python/instant_column.h"

// After pybind11, which includes Python.h first.
#include <datetime.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "absl/time/civil_time.h"
#include "python/number_column.h"

namespace py = pybind11;

namespace telgeo::python {
namespace {

using placing::InstantProblem;

// The datetime module's C interface, imported on first use.
void importDateTime() {
  // PyDateTimeAPI starts null and is filled by the import, so the datetime macros below work only
  // after this call; a failed import leaves a Python error, which is raised here.
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw py::error_already_set();
  }
}

// Unix seconds beyond these are far past the years an instant is read in,
// and past what absl::Time's civil types hold exactly.
constexpr double kMostUnixSeconds = 1e15;

enum class Outcome : std::uint8_t {
  kInstant,
  kMissing,  // no instant given: None, NaN, NaT, pandas.NA
  kUnread,   // given, but not readable as one (problem says why)
  kNoKind,   // no kind of instant at all
};

struct ObjectInstant {
  Outcome outcome = Outcome::kNoKind;
  absl::Time at;
  InstantProblem problem = InstantProblem::kNone;
};

ObjectInstant outcomeAlone(Outcome outcome) { return {outcome, {}, InstantProblem::kNone}; }

ObjectInstant fromReading(const placing::InstantReading& reading) {
  if (reading.problem != InstantProblem::kNone) return {Outcome::kUnread, {}, reading.problem};
  return {Outcome::kInstant, reading.instant, InstantProblem::kNone};
}

// An instant given as one, within the years the batch reads.
ObjectInstant fromInstant(absl::Time instant) { return fromReading(placing::readInstant(instant)); }

// NaN means missing. The negated test also catches infinities, which are unreadable, while finite
// values past 1e15 are out of range. floor drops the fraction toward the past, so -1.5 becomes -2
// and 1.5 becomes 1.
ObjectInstant fromSeconds(double seconds) {
  if (std::isnan(seconds)) return outcomeAlone(Outcome::kMissing);
  if (!(std::fabs(seconds) <= kMostUnixSeconds)) {
    return {Outcome::kUnread,
            {},
            std::isinf(seconds) ? InstantProblem::kUnreadable : InstantProblem::kOutOfRange};
  }
  return fromInstant(absl::FromUnixSeconds(static_cast<std::int64_t>(std::floor(seconds))));
}

// A datetime: with a zone, the instant it names; without one, its clock
// reading in `zone`.
ObjectInstant fromDateTime(PyObject* dateTime, const absl::TimeZone* zone) {
  const py::handle given(dateTime);
  if (!given.attr("utcoffset")().is_none()) {
    // Its distance from the epoch, exact to the second: days and seconds.
    // Kept for the life of the process, past the interpreter's.
    static PyObject* const epoch = PyDateTimeAPI->DateTime_FromDateAndTime(
        1970, 1, 1, 0, 0, 0, 0, PyDateTime_TimeZone_UTC, PyDateTimeAPI->DateTimeType);
    if (epoch == nullptr) throw py::error_already_set();
    // Python normalises the timedelta with seconds from 0 to 86399 and the sign in days, and
    // microseconds are dropped. So 23:59:59.5 UTC on 31 December 1969 gives -1 day and 86399
    // seconds, -1 in all: the same floor as fromSeconds.
    const auto since = py::reinterpret_steal<py::object>(PyNumber_Subtract(dateTime, epoch));
    if (!since) throw py::error_already_set();
    if (!PyDelta_Check(since.ptr())) return {Outcome::kUnread, {}, InstantProblem::kUnreadable};
    const std::int64_t days = PyDateTime_DELTA_GET_DAYS(since.ptr());
    const std::int64_t seconds = PyDateTime_DELTA_GET_SECONDS(since.ptr());
    return fromInstant(absl::FromUnixSeconds(days * 24 * 60 * 60 + seconds));
  }
  // A naive datetime with no zone to read it in cannot be placed on the time line.
  if (zone == nullptr) return {Outcome::kUnread, {}, InstantProblem::kNoOffset};
  const absl::CivilSecond civil(PyDateTime_GET_YEAR(dateTime),
                                PyDateTime_GET_MONTH(dateTime),
                                PyDateTime_GET_DAY(dateTime),
                                PyDateTime_DATE_GET_HOUR(dateTime),
                                PyDateTime_DATE_GET_MINUTE(dateTime),
                                PyDateTime_DATE_GET_SECOND(dateTime));
  return fromInstant(placing::onLocalClock(civil, *zone));
}

ObjectInstant fromObject(PyObject* object, const absl::TimeZone* zone, const py::tuple& missing) {
  importDateTime();
  if (object == Py_None) return outcomeAlone(Outcome::kMissing);
  // pandas.NaT is a datetime too: the stand-ins come first.
  for (const py::handle standIn : missing) {
    if (standIn.ptr() == object) return outcomeAlone(Outcome::kMissing);
  }
  if (PyUnicode_Check(object)) {
    Py_ssize_t length = 0;
    const char* const text = PyUnicode_AsUTF8AndSize(object, &length);
    if (text == nullptr) {
      PyErr_Clear();  // lone surrogates: no date and time has them
      return {Outcome::kUnread, {}, InstantProblem::kUnreadable};
    }
    return fromReading(placing::readInstant({text, static_cast<std::size_t>(length)}, zone));
  }
  if (PyBytes_Check(object)) {
    return fromReading(placing::readInstant(
        {PyBytes_AS_STRING(object), static_cast<std::size_t>(PyBytes_GET_SIZE(object))}, zone));
  }
  if (PyDateTime_Check(object)) return fromDateTime(object, zone);
  // bool is a subclass of int, so it is caught before the int branch: True is no kind of instant,
  // not one second.
  if (PyBool_Check(object)) return outcomeAlone(Outcome::kNoKind);
  if (PyFloat_Check(object)) return fromSeconds(PyFloat_AS_DOUBLE(object));
  // PyIndex_Check admits any type with __index__, NumPy's integer scalars among them; an __index__
  // that fails is cleared and treated as no kind.
  if (PyLong_Check(object) || PyIndex_Check(object)) {
    const auto integer = py::reinterpret_steal<py::object>(PyNumber_Index(object));
    if (!integer) {
      PyErr_Clear();
      return outcomeAlone(Outcome::kNoKind);
    }
    int overflow = 0;
    const long long seconds = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
    // Values past the long long range set overflow instead of raising, and anything beyond ±1e15
    // seconds is out of range, as for a float.
    if (overflow != 0 || std::llabs(seconds) > static_cast<long long>(kMostUnixSeconds)) {
      return {Outcome::kUnread, {}, InstantProblem::kOutOfRange};
    }
    return fromInstant(absl::FromUnixSeconds(seconds));
  }
  return outcomeAlone(Outcome::kNoKind);
}

// What is no instant, for a TypeError.
constexpr std::string_view kInstantKinds = "not an instant (str, datetime.datetime, int or float)";

std::string shown(py::handle object) { return py::str(object).cast<std::string>(); }

// memcpy reads the value from an address that need not be aligned for its type.
template <typename Value>
Value readAs(const char* element) {
  Value value;
  std::memcpy(&value, element, sizeof value);
  return value;
}

}  // namespace

// For name "at" with two unread, the text begins "at: 2 instants could not be read, and their time
// fields are empty".
std::string UnreadInstants::message(std::string_view name) const {
  std::string text(name);
  text += ": " + std::to_string(count) + (count == 1 ? " instant" : " instants") +
          " could not be read, and " + (count == 1 ? "its" : "their") +
          " time fields are empty; the first, element " + std::to_string(first) + " \"" +
          firstText + "\": " + std::string(placing::describe(problem));
  return text;
}

bool isOneInstant(py::handle at) {
  importDateTime();
  PyObject* const object = at.ptr();
  // bool passes as an int here, so True counts as one instant and is then refused with a
  // TypeError. Every NumPy array has __index__ whatever its shape, hence the exclusion; lists and
  // tuples fall through as columns.
  return at.is_none() || PyUnicode_Check(object) || PyBytes_Check(object) ||
         PyDateTime_Check(object) || PyLong_Check(object) || PyFloat_Check(object) ||
         (PyIndex_Check(object) && !py::isinstance<py::array>(at));
}

absl::Time readOneInstant(py::handle at, const absl::TimeZone* zone, std::string_view name) {
  // The tuple of objects that mean missing is empty, so only None counts as missing for a single
  // instant.
  const ObjectInstant read = fromObject(at.ptr(), zone, py::tuple());
  switch (read.outcome) {
    case Outcome::kInstant:
      return read.at;
    case Outcome::kMissing:
      throw py::value_error(std::string(name) + " " + shown(at) + ": a missing value, no instant");
    case Outcome::kUnread:
      throw py::value_error(std::string(name) + " " + shown(at) + ": " +
                            std::string(placing::describe(read.problem)));
    case Outcome::kNoKind:
      break;
  }
  throw py::type_error(std::string(name) + " is " + typeWithArticle(at) + ", " +
                       std::string(kInstantKinds));
}

InstantColumn::InstantColumn(py::handle instants, const absl::TimeZone* zone, py::tuple missing)
    : missing_(std::move(missing)) {
  if (zone != nullptr) zone_ = *zone;
  if (!py::isinstance<py::array>(instants)) {
    // PySequence_Fast returns a list or tuple as it is and builds a list from any other iterable,
    // so a generator is consumed once, here; held_ keeps the result alive for read().
    held_ = py::reinterpret_steal<py::object>(
        PySequence_Fast(instants.ptr(), "not an instant nor an iterable of them"));
    if (!held_) throw py::error_already_set();
    kind_ = Kind::kObjects;
    size_ = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(held_.ptr()));
    return;
  }
  auto array = py::reinterpret_borrow<py::array>(instants);
  if (array.ndim() != 1) {
    throw py::value_error("an array of instants must have one dimension, not " +
                          std::to_string(array.ndim()));
  }
  const std::string dtype = py::str(array.dtype()).cast<std::string>();
  // The dtype is matched by its printed name, so datetime64 in any unit but seconds, or an integer
  // array, falls to the TypeError.
  if (dtype == "object") {
    kind_ = Kind::kObjectArray;
  } else if (dtype == "float64") {
    kind_ = Kind::kUnixSeconds;
  } else if (dtype == "datetime64[s]") {
    if (zone == nullptr) {
      throw py::value_error(
          "datetime64 values are clock readings without a zone: give at_zone, the zone they "
          "were read in (at_zone=\"UTC\" for times in UTC)");
    }
    kind_ = Kind::kClockSeconds;
  } else {
    throw py::type_error("an array of " + dtype +
                         " holds no instants: give datetimes, strings or Unix seconds");
  }
  if (!array.dtype().attr("isnative").cast<bool>()) {
    // A byte-swapped array is copied into native order, and held_ keeps that copy, so data_ points
    // into memory that lives as long as the column.
    array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
  }
  held_ = array;
  size_ = static_cast<std::size_t>(array.shape(0));
  data_ = static_cast<const char*>(array.data());
  // The stride is in bytes and may be negative; element() multiplies it as a signed offset, and
  // readAs() does not depend on alignment.
  stride_ = array.strides(0);
}

void InstantColumn::read(std::size_t first, std::span<std::optional<absl::Time>> out,
                         UnreadInstants& unread) const {
  // `shownText` makes the text of what could not be read, for the first.
  const auto take = [&](std::size_t i, const ObjectInstant& read, const auto& shownText) {
    // Each slot is cleared first, so a missing or unread value leaves none. The post-increment
    // records details only for the first unread value across every call that shares `unread`: with
    // first 100 and that value at i 2, unread.first becomes 102.
    out[i].reset();
    if (read.outcome == Outcome::kInstant) out[i] = read.at;
    if (read.outcome != Outcome::kUnread || unread.count++ > 0) return;
    unread.first = first + i;
    unread.firstText = shownText();
    unread.problem = read.problem;
  };
  const auto takeObject = [&](std::size_t i, PyObject* object) {
    const ObjectInstant read = fromObject(object, zone_ ? &*zone_ : nullptr, missing_);
    if (read.outcome == Outcome::kNoKind) {
      throw py::type_error("element " + std::to_string(first + i) + " is " +
                           typeWithArticle(object) + ", " + std::string(kInstantKinds));
    }
    take(i, read, [&] { return shown(object); });
  };
  const auto element = [&](std::size_t i) {
    return data_ + static_cast<std::ptrdiff_t>(first + i) * stride_;
  };
  switch (kind_) {
    case Kind::kObjects: {
      // A list read in several slices may be changed by Python code between calls; its items
      // pointer is taken only after its size matches the size seen at construction.
      if (static_cast<std::size_t>(PySequence_Fast_GET_SIZE(held_.ptr())) != size_) {
        throw std::runtime_error("the list of instants changed size while it was being read");
      }
      PyObject** const items = PySequence_Fast_ITEMS(held_.ptr());
      for (std::size_t i = 0; i < out.size(); ++i) takeObject(i, items[first + i]);
      break;
    }
    case Kind::kObjectArray:
      for (std::size_t i = 0; i < out.size(); ++i) takeObject(i, readAs<PyObject*>(element(i)));
      break;
    case Kind::kUnixSeconds:
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto seconds = readAs<double>(element(i));
        take(i, fromSeconds(seconds), [&] { return std::to_string(seconds); });
      }
      break;
    case Kind::kClockSeconds:
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto seconds = readAs<std::int64_t>(element(i));
        out[i].reset();
        // NaT means missing and is not counted as unread. Any other value is the seconds of a
        // clock reading: it is turned into civil fields through UTC, then read in zone_, which the
        // constructor requires for this kind.
        if (seconds == kNotATime) continue;
        const absl::CivilSecond civil =
            absl::ToCivilSecond(absl::FromUnixSeconds(seconds), absl::UTCTimeZone());
        take(i, fromInstant(placing::onLocalClock(civil, *zone_)), [&] {
          return absl::FormatCivilTime(civil);
        });
      }
      break;
  }
}

py::object utcDateTime(absl::Time instant) {
  importDateTime();
  const absl::CivilSecond civil = absl::ToCivilSecond(instant, absl::UTCTimeZone());
  constexpr int kLastYear = 9999;
  // A datetime holds years 1 to 9999 only; outside that range, the error names the instant in
  // absl's format.
  if (civil.year() < 1 || civil.year() > kLastYear) {
    throw py::value_error("the instant " + absl::FormatTime(instant) +
                          " is past the years a datetime holds");
  }
  PyObject* const made = PyDateTimeAPI->DateTime_FromDateAndTime(static_cast<int>(civil.year()),
                                                                 civil.month(),
                                                                 civil.day(),
                                                                 civil.hour(),
                                                                 civil.minute(),
                                                                 civil.second(),
                                                                 0,
                                                                 PyDateTime_TimeZone_UTC,
                                                                 PyDateTimeAPI->DateTimeType);
  if (made == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(made);
}

std::int64_t unixNanoseconds(absl::Time instant) {
  constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
  // INT64_MAX / 1e9 is 9223372036, so the bound is 9223372035 seconds. seconds * 1e9 then stays
  // inside int64 on both sides and never reaches INT64_MIN, which means NaT.
  constexpr std::int64_t kMostSeconds = INT64_MAX / kNanosecondsPerSecond - 1;
  const std::int64_t seconds = absl::ToUnixSeconds(instant);
  if (seconds > kMostSeconds || seconds < -kMostSeconds) return kNotATime;
  return seconds * kNanosecondsPerSecond;
}

}  // namespace telgeo::python
