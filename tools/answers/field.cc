#include "tools/answers/field.h"

#include <algorithm>

namespace telgeo::placing {

std::string_view nameOf(FieldSource source) {
  return source == FieldSource::kNumber ? "number" : "answer";
}

std::optional<Field> fieldNamed(std::string_view name) {
  const auto known = std::ranges::find(kFields, name, &FieldFacts::name);
  if (known == kFields.end()) return std::nullopt;
  return static_cast<Field>(known - kFields.begin());
}

std::string_view statusName(Status status) {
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

std::string_view textOf(const Answer& answer, Field field) {
  switch (field) {
    case Field::kPlace:
      return answer.place;
    case Field::kCode:
      return answer.code;
    case Field::kCountry:
      return answer.country;
    case Field::kTimeZone:
      return answer.timeZones;
    case Field::kZoneSource:
      return answer.zoneSource;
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

std::string_view textOf(std::string_view written, const NumberReading& number, Field field,
                        NumberText& room) {
  switch (field) {
    case Field::kNumber:
      return written;
    case Field::kE164:
      if (!number.whole()) return {};
      writeE164(number, std::span(room).first<kE164Length>());
      return {room.data(), kE164Length};
    case Field::kPlace:
    case Field::kCode:
    case Field::kCountry:
    case Field::kTimeZone:
    case Field::kZoneSource:
    case Field::kKind:
    case Field::kStatus:
      break;
  }
  return {};
}

}  // namespace telgeo::placing
