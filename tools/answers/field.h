// The fields of a whole answer, by the names every client writes them under
// (tel-geo-batch's columns and JSON members, the Python module's), what
// decides each, and whether a client gives it unasked.  A field is one line
// of kFields and its text below; the clients render every field by these,
// none by its place in the list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "absl/time/time.h"
#include "tools/calling/calling_times.h"
#include "tools/placing/placer.h"
#include "tools/placing/written_number.h"

namespace telgeo::placing {

enum class Field : std::uint8_t {
  kNumber,
  kE164,
  kPlace,
  kCode,
  kCountry,
  kTimeZone,
  kKind,
  kStatus,
  kZoneSource,
  kUtcOffset,
  kLocalTime,
  kCallable,
  kCallableFrom,
  kCallableUntil,
};

// What decides a field's text.  A field the answer decides is the same for
// every number its prefix places, so a client makes its text once per answer
// when the table is read; one the number decides is made for each number.
enum class FieldSource : std::uint8_t {
  kNumber,   // the number itself, whatever prefix places it
  kAnswer,   // the answer of the prefix that places the number
  kInstant,  // the answer's zones at an instant (tools/calling/)
};

// Whether a client gives a field when no list of fields is asked for.  The
// default fields are those that rows have held from the start; a field added
// since is given only when asked for, so that the rows that scripts already
// read keep their columns.
enum class FieldGiven : std::uint8_t {
  kByDefault,
  kWhenAsked,
};

struct FieldFacts {
  std::string_view name;
  FieldSource source;
  FieldGiven given;
};

// By Field, in the order of every list of them: the default fields, then
// those given only when asked for.
inline constexpr auto kFields = std::to_array<FieldFacts>({
    {"number", FieldSource::kNumber, FieldGiven::kByDefault},  // as written
    {"e164", FieldSource::kNumber, FieldGiven::kByDefault},    // +1 and ten digits, whole numbers
    {"place", FieldSource::kAnswer, FieldGiven::kByDefault},
    {"code", FieldSource::kAnswer, FieldGiven::kByDefault},       // state, province or country
    {"country", FieldSource::kAnswer, FieldGiven::kByDefault},    // ISO 3166
    {"time_zone", FieldSource::kAnswer, FieldGiven::kByDefault},  // names, a blank between two
    {"kind", FieldSource::kAnswer, FieldGiven::kByDefault},
    {"status", FieldSource::kAnswer, FieldGiven::kByDefault},       // found, not-found or invalid
    {"zone_source", FieldSource::kAnswer, FieldGiven::kWhenAsked},  // what gave time_zone
    {"utc_offset", FieldSource::kInstant, FieldGiven::kWhenAsked},  // +HH:MM, a blank between two
    {"local_time", FieldSource::kInstant, FieldGiven::kWhenAsked},  // one for each offset
    {"callable", FieldSource::kInstant, FieldGiven::kWhenAsked},    // yes or no
    {"callable_from", FieldSource::kInstant, FieldGiven::kWhenAsked},   // UTC, ...Z
    {"callable_until", FieldSource::kInstant, FieldGiven::kWhenAsked},  // UTC, ...Z
});

inline constexpr std::string_view nameOf(Field field) {
  return kFields[static_cast<std::size_t>(field)].name;
}

inline constexpr FieldSource sourceOf(Field field) {
  return kFields[static_cast<std::size_t>(field)].source;
}

inline constexpr FieldGiven givenOf(Field field) {
  return kFields[static_cast<std::size_t>(field)].given;
}

// "number", "answer" or "instant", for clients that name the sources.
std::string_view nameOf(FieldSource source);

// The field of that name, if there is one.
std::optional<Field> fieldNamed(std::string_view name);

std::string_view statusName(Status status);

// The text of a field the answer decides.
std::string_view textOf(const Answer& answer, Field field);

// What zone_source says where a record's postal code gave the zones.
inline constexpr std::string_view kPostalCodeZoneSource = "postal-code";

// The text of a field the answer decides, for a number whose postal code's
// zone `zone` stands for its answer's own (CallingTimes::zoneStandsFor):
// time_zone is that zone and zone_source says so; the others are the answer's.
inline std::string_view textOf(const Answer& answer, Field field, std::string_view zone) {
  if (field == Field::kTimeZone) return zone;
  return field == Field::kZoneSource ? kPostalCodeZoneSource : textOf(answer, field);
}

// Appends the text of a field decided at an instant, for a number whose
// calling answer at `at` is `calling`: offsets and local times with a blank
// between two, "yes" or "no", UTC instants; nothing where no zone is known.
// Like a number's own texts, it is plain, written as it is in CSV.
void appendTextOf(std::string& out, Field field, const CallingAnswer& calling, absl::Time at);

// Room for the text of a field the number decides, but the number as
// written, which is the caller's own.
inline constexpr std::size_t kMostNumberTextLength = kE164Length;
using NumberText = std::array<char, kMostNumberTextLength>;

// The text of a field the number decides, made at the start of `room` but
// for the number as `written`; empty when the number has none (E.164 for a
// number that is not whole).  What it makes is plain: ASCII letters, digits,
// '+', '-' and '.', written as it is in CSV and between quotes in JSON.
std::string_view textOf(std::string_view written, const NumberReading& number, Field field,
                        NumberText& room);

}  // namespace telgeo::placing
