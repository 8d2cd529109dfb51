// Instants as Python holds them, read as tel-geo-batch reads --at and
// --at-column, for the fields decided at an instant.  One instant is
//   str, bytes        the batch's text (instant.h: ISO 8601 with 'Z' or an
//                     offset, one without read in the caller's zone, or
//                     Unix seconds)
//   datetime.datetime with a zone, or without one read in the caller's zone
//                     (a pandas.Timestamp is one)
//   int, float        Unix seconds
// and the fraction of a second is dropped from each, as the batch drops it.
// A column of them is a list, a tuple or any other iterable of those (None
// and `missing` for no instant), a NumPy array of objects, a float64 array
// of Unix seconds (NaN for none), or a datetime64[s] array of clock readings
// in the caller's zone (NaT for none); the package turns other arrays into
// one of these first.  A column is read a slice at a time, without the GIL
// where it holds no Python objects.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "absl/time/time.h"
#include "tools/calling/instant.h"

namespace telgeo::python {

// The instants of a column that could not be read: how many, and the first.
struct UnreadInstants {
  std::size_t count = 0;
  std::size_t first = 0;  // its index in the column
  std::string firstText;  // as str() shows it
  placing::InstantProblem problem = placing::InstantProblem::kNone;

  // "at: N instants could not be read ...; the first, element I, TEXT: what".
  std::string message(std::string_view name) const;
};

// Whether `at` is one instant rather than a column of them.
bool isOneInstant(pybind11::handle at);

// One instant; ValueError with the batch's words for one that cannot be
// read, TypeError for what is no kind of instant.  `name` is the keyword
// it came by, for messages.
absl::Time readOneInstant(pybind11::handle at, const absl::TimeZone* zone, std::string_view name);

class InstantColumn {
 public:
  // Holds on to `instants`.  TypeError for an array of another kind,
  // ValueError for one that is not one-dimensional or a datetime64[s]
  // array without a zone to read it in.  `missing`: objects that stand for
  // no instant, compared by identity (pandas.NA, pandas.NaT).
  InstantColumn(pybind11::handle instants, const absl::TimeZone* zone, pybind11::tuple missing);

  std::size_t size() const { return size_; }

  // Whether read() reads Python objects, and so must be called with the GIL.
  bool readsObjects() const { return kind_ == Kind::kObjects || kind_ == Kind::kObjectArray; }

  // Reads the instants from `first` to `first + out.size()` into `out`:
  // none for a missing value and for one that cannot be read, which is
  // counted in `unread`.  TypeError, naming its index, for an element of no
  // kind of instant.
  void read(std::size_t first, std::span<std::optional<absl::Time>> out,
            UnreadInstants& unread) const;

 private:
  enum class Kind : std::uint8_t {
    kObjects,       // a list or tuple
    kObjectArray,   // a NumPy array of objects
    kUnixSeconds,   // float64
    kClockSeconds,  // datetime64[s], clock readings in zone_
  };

  pybind11::object held_;
  std::optional<absl::TimeZone> zone_;  // a copy: it is a handle on the database's
  pybind11::tuple missing_;
  Kind kind_ = Kind::kObjects;
  std::size_t size_ = 0;
  const char* data_ = nullptr;
  std::ptrdiff_t stride_ = 0;
};

// A datetime.datetime in UTC, to the second.  ValueError past the years it
// holds (1 to 9999).
pybind11::object utcDateTime(absl::Time instant);

// Nanoseconds since the epoch, as pandas holds a datetime64[ns, UTC]; the
// least int64 (NaT) past the years that holds.
std::int64_t unixNanoseconds(absl::Time instant);

// pandas' and NumPy's NaT as an int64.
inline constexpr std::int64_t kNotATime = INT64_MIN;

}  // namespace telgeo::python
