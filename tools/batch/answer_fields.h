// tel-geo-batch's answer fields: what it writes of a number, in the order
// -f gives (number, e164, place, code, country, time_zone, kind, status by
// default), and a count of the outcomes given.  The fields of each answer
// are made once, when the table is read, so that a row costs its number,
// its E.164 form and a few copies.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/placing/answer_field.h"
#include "tools/placing/placer.h"

namespace telgeo::tools {

enum class RowFormat : std::uint8_t { kCsv, kJson };

// Every field, in the default order.
std::vector<Field> allFields();

// -f's list: field names separated by commas, each at most once.  A mistake
// is a Failure with the usage status.
std::vector<Field> readFieldList(std::string_view list);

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

class AnswerFields {
 public:
  // `first`: the fields open the row, so the first takes no separator.
  AnswerFields(const Placer& placer, RowFormat format, std::span<const NamedField> fields,
               bool first);

  // Appends the fields for a written number, each after its separator (","
  // in CSV, ',"name":' in JSON), and counts its status in `tally`.
  void append(std::string_view number, std::string& out, Tally& tally) const;

 private:
  // A run of fields written alike: the number, its E.164 form, or fields
  // that only its answer decides, made for every answer.
  struct Run {
    enum class What : std::uint8_t { kNumber, kE164, kAnswer } what;
    std::string separator;       // for the number and E.164 forms
    std::size_t firstText = 0;   // for answers: index of answer 0's text in textStart_
  };

  const Placer& placer_;
  bool json_;
  std::vector<Run> runs_;
  // The answers' texts end to end, so that a list touches little memory.
  std::string texts_;
  std::vector<std::size_t> textStart_;  // run by run, answer by answer, then the end
};

}  // namespace telgeo::tools
