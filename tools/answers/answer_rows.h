// Answers as rows of CSV or JSON: the fields asked of a number, in the
// order asked (number, e164, place, code, country, time_zone, kind, status
// by default; the others only when asked for), and a count of the outcomes
// given.  The fields an answer decides are made once for each answer, when
// the table is read, so that a row costs its number, its E.164 form and a
// few copies.  The field lists that clients are given are read here too,
// and so are the names of the columns they add, so that every client takes
// and names fields alike.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "tools/answers/field.h"
#include "tools/calling/calling_times.h"
#include "tools/placing/placer.h"

namespace telgeo::placing {

enum class RowFormat : std::uint8_t { kCsv, kJson };

// The default fields, in order: what a number is answered with when no
// fields are asked for.
std::vector<Field> allFields();

// The default fields but the number itself: what a number is answered with
// where the caller holds it already (a table's column, a Python caller's
// list).
std::vector<Field> allFieldsButTheNumber();

// Every field that may be asked for, the default ones first: the fields a
// list of them chooses from.
std::vector<Field> askableFields();

// Field names, each one of `allowed` and given once: their fields, in the
// order given.  A mistake is a Failure with the usage status, whose message
// calls the list `listName` ("-f") when there is one.
std::vector<Field> readFieldNames(std::span<const std::string_view> names,
                                  std::span<const Field> allowed, std::string_view listName = {});

// The same for names separated by commas.
std::vector<Field> readFieldList(std::string_view list, std::span<const Field> allowed,
                                 std::string_view listName = {});

// `name`, or the first of name_2, name_3, ... that `taken` lacks; it is then
// taken.  Columns added beside others are named so, never taking one of
// theirs.
std::string freeName(const std::string& name, std::set<std::string>& taken);

// A column's name as a client's column argument matches it loosely: without
// blanks around it, its ASCII letters in lower case.
std::string looseName(std::string_view name);

// How many numbers got each status.
struct Tally {
  std::uint64_t found = 0;
  std::uint64_t notFound = 0;
  std::uint64_t invalid = 0;

  std::uint64_t numbers() const { return found + notFound + invalid; }
};

// A field and the name it stands under in a row (JSON members; CSV headers
// are the caller's).
struct NamedField {
  Field field;
  std::string name;
};

// What the fields decided at an instant are worked out with.
struct CallingSettings {
  // One client's (it keeps what it works out), for as long as the rows are
  // written; needed when a field decided at an instant is asked for.
  CallingTimes* times = nullptr;
  absl::Time at;        // the instant of rows that bring none of their own
  bool perRow = false;  // rows bring their own instant or zone (RowMoment)
  // Rows bring a postal code's zone: time_zone and zone_source are then the
  // row's too.
  bool postalZones = false;
};

// A row's own instant and zone, when CallingSettings::perRow.
struct RowMoment {
  std::optional<absl::Time> at;  // none: the row's instant could not be read
  std::string_view zone;         // a postal code's zone, standing for the number's
};

class AnswerFields {
 public:
  // `first`: the fields open the row, so the first takes no separator.  With
  // one instant for every row, the fields it decides are made once for each
  // answer, as the answer's own are.
  AnswerFields(const Placer& placer, RowFormat format, std::span<const NamedField> fields,
               bool first, const CallingSettings& calling = {});

  // Appends the fields for a written number, each after its separator (","
  // in CSV, ',"name":' in JSON), and counts its status in `tally`.  A row
  // with an instant or zone of its own gives them in `moment`.
  void append(std::string_view number, std::string& out, Tally& tally,
              const RowMoment* moment = nullptr) const {
    append(number, readWrittenNumber(number), out, tally, moment);
  }
  // The same for a number the caller has read already (`reading`, what
  // readWrittenNumber makes of `number`).
  void append(std::string_view number, const NumberReading& reading, std::string& out, Tally& tally,
              const RowMoment* moment = nullptr) const;

 private:
  // How a run's text is made for a row.
  enum class RunKind : std::uint8_t {
    kNumber,     // a field the number decides
    kAnswer,     // fields made for every answer beforehand
    kSchedule,   // fields of the run's one instant, made for every schedule beforehand
    kRowMoment,  // a field made for the row's own instant or zone
  };
  // A field the number decides, or a run of fields its answer decides,
  // made for every answer.
  struct Run {
    RunKind kind;
    Field field = Field::kNumber;  // the number's
    std::string separator;         // before the number's field
    std::size_t firstText = 0;  // for answers (schedules): index of answer (schedule) 0's text in
                                // textStart_
  };

  void appendField(std::string& out, Field field, std::string_view text) const;
  void appendRowMoment(Field field, const Placement& placed, const RowMoment& moment,
                       std::optional<CallingAnswer>& calling, std::string& out) const;

  const Placer& placer_;
  bool json_;
  CallingSettings calling_;
  std::vector<Run> runs_;
  // The answers' texts end to end, so that a list touches little memory.
  std::string texts_;
  std::vector<std::size_t> textStart_;  // run by run, answer by answer, then the end
};

}  // namespace telgeo::placing
