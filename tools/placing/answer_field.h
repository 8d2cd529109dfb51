// The fields of a whole answer, by the names every client writes them under
// (tel-geo-batch's columns and JSON members, the Python module's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/placing/placer.h"

namespace telgeo::tools {

enum class Field : std::uint8_t {
  kNumber,    // as written
  kE164,      // +1 and ten digits, for a whole number of the plan
  kPlace,
  kCode,
  kCountry,
  kTimeZone,  // zone names with a blank between two
  kKind,
  kStatus,    // found, not-found or invalid
};

// In the default order.
inline constexpr std::array<std::string_view, 8> kFieldNames = {
    "number", "e164", "place", "code", "country", "time_zone", "kind", "status"};

inline std::string_view nameOf(Field field) { return kFieldNames[static_cast<std::size_t>(field)]; }

inline std::string_view statusName(Status status) {
  switch (status) {
    case Status::kFound:
      return "found";
    case Status::kNotFound:
      return "not-found";
    case Status::kInvalid:
      break;
  }
  return "invalid";
}

// The text of an answer's field; empty for the number and its E.164 form,
// which the answer does not hold.
inline std::string_view textOf(const Answer& answer, Field field) {
  switch (field) {
    case Field::kPlace:
      return answer.place;
    case Field::kCode:
      return answer.code;
    case Field::kCountry:
      return answer.country;
    case Field::kTimeZone:
      return answer.timeZones;
    case Field::kKind:
      return answer.kind;
    case Field::kStatus:
      return statusName(answer.status);
    case Field::kNumber:
    case Field::kE164:
      break;
  }
  return {};
}

}  // namespace telgeo::tools
