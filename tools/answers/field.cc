/*
 * Turns fields into text: names for field sources and statuses, the lookup of a field by its name
 * in kFields, and each field's text by what decides it. Fields the answer decides come from its
 * strings; those decided at an instant are appended from a calling answer; those the number
 * decides are made in the caller's room. Each function handles its own kind of field and gives
 * empty text, or appends nothing, for the others.
 */
#include "tools/answers/field.h"

#include <algorithm>

#include "tools/calling/instant.h"

namespace telgeo::placing {

std::string_view nameOf(FieldSource source) {
  switch (source) {
    case FieldSource::kNumber:
      return "number";
    case FieldSource::kAnswer:
      return "answer";
    case FieldSource::kInstant:
      // The last case leaves the switch so that a value outside the enum also gets a name and the
      // function always returns.
      break;
  }
  return "instant";
}

std::optional<Field> fieldNamed(std::string_view name) {
  const auto known = std::ranges::find(kFields, name, &FieldFacts::name);
  if (known == kFields.end()) return std::nullopt;
  // kFields is laid out in Field's order, so the entry's index is the field.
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
    case Field::kUtcOffset:
    case Field::kLocalTime:
    case Field::kCallable:
    case Field::kCallableFrom:
    case Field::kCallableUntil:
      break;
  }
  return {};
}

void appendTextOf(std::string& out, Field field, const CallingAnswer& calling, absl::Time at) {
  // Offsets and local times give one item per offset with a blank between two; a calling answer
  // without offsets gives empty text.
  const auto appendEachOffset = [&](auto appendOne) {
    for (std::size_t i = 0; i < calling.offsets.size(); ++i) {
      if (i > 0) out += ' ';
      appendOne(calling.offsets[i]);
    }
  };
  switch (field) {
    case Field::kUtcOffset:
      appendEachOffset([&](int offset) { appendUtcOffset(out, offset); });
      break;
    case Field::kLocalTime:
      appendEachOffset([&](int offset) { appendLocalTime(out, at, offset); });
      break;
    case Field::kCallable:
      // kUnknown appends nothing, so an unknown answer leaves the field empty.
      if (calling.callable != Callable::kUnknown) {
        out += calling.callable == Callable::kYes ? "yes" : "no";
      }
      break;
    case Field::kCallableFrom:
      if (calling.from) appendUtcInstant(out, *calling.from);
      break;
    case Field::kCallableUntil:
      if (calling.until) appendUtcInstant(out, *calling.until);
      break;
    default:
      break;
  }
}

std::string_view textOf(std::string_view written, const NumberReading& number, Field field,
                        NumberText& room) {
  switch (field) {
    case Field::kNumber:
      return written;
    case Field::kE164:
      // A number that is not whole has no E.164 form, and room is left untouched.
      if (!number.whole()) return {};
      writeE164(number, std::span(room).first<kE164Length>());
      // The text lies in room, so it lasts only until room is written again.
      return {room.data(), kE164Length};
    case Field::kPlace:
    case Field::kCode:
    case Field::kCountry:
    case Field::kTimeZone:
    case Field::kZoneSource:
    case Field::kKind:
    case Field::kStatus:
    case Field::kUtcOffset:
    case Field::kLocalTime:
    case Field::kCallable:
    case Field::kCallableFrom:
    case Field::kCallableUntil:
      break;
  }
  return {};
}

}  // namespace telgeo::placing
