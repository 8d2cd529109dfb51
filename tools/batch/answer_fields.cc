/*
 * Builds, once for a placer, the text that each answer adds to an output row, so that writing a
 * row is mostly copying. The constructor splits the requested fields into runs. The written number
 * and its E.164 form are rendered for each row. Each stretch of adjacent fields that only the
 * answer decides is rendered in advance for every answer, into the one string texts_, with its
 * start offsets in textStart_. append() places a number, counts its status, then walks the runs
 * and copies each answer run's slice for the placement's answer index.
 */
#include "tools/batch/answer_fields.h"

#include <algorithm>

#include "tools/placing/failure.h"
#include "tools/program/text_output.h"

namespace telgeo::tools {
namespace {

// A text in JSON: a string, or null when empty.
void appendJsonText(std::string& out, std::string_view text) {
  // An empty text is written as JSON null, not as an empty string.
  if (text.empty()) {
    out += "null";
  } else {
    appendJsonString(out, text);
  }
}

// Zone names with a blank between two, as a JSON array.
void appendJsonZones(std::string& out, std::string_view zones) {
  out += '[';
  while (!zones.empty()) {
    // find gives npos when no blank is left; min turns that into the size, so the rest of the text
    // is the last name.
    const std::size_t blank = std::min(zones.find(' '), zones.size());
    appendJsonString(out, zones.substr(0, blank));
    // After the last name, blank + 1 is past the end, so min keeps the prefix in range. For "A B":
    // "A" is written and 2 bytes go, then "B" is written and 1 byte goes, giving ["A","B"].
    zones.remove_prefix(std::min(blank + 1, zones.size()));
    if (!zones.empty()) out += ',';
  }
  out += ']';
}

}  // namespace

std::vector<Field> allFields() {
  std::vector<Field> fields;
  // Field values are the positions in kFieldNames; readFieldList casts names back to fields by the
  // same rule.
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) fields.push_back(static_cast<Field>(i));
  return fields;
}

std::vector<Field> readFieldList(std::string_view list) {
  std::vector<Field> fields;
  while (true) {
    const std::size_t comma = std::min(list.find(','), list.size());
    const std::string_view name = list.substr(0, comma);
    const auto known = std::ranges::find(kFieldNames, name);
    if (known == kFieldNames.end()) {
      std::string names;
      for (std::string_view field : kFieldNames) {
        if (!names.empty()) names += ',';
        names += field;
      }
      // The message lists every known name, separated by commas, so the user can correct -f.
      fail("no field \"" + std::string(name) + "\" for -f; the fields are " + names, kExitUsage);
    }
    const auto field = static_cast<Field>(known - kFieldNames.begin());
    // A name that was already read is rejected, not written twice.
    if (std::ranges::find(fields, field) != fields.end()) {
      fail("-f names " + std::string(name) + " twice", kExitUsage);
    }
    fields.push_back(field);
    if (comma == list.size()) return fields;
    list.remove_prefix(comma + 1);
  }
}

AnswerFields::AnswerFields(const Placer& placer, RowFormat format,
                           std::span<const NamedField> fields, bool first)
    : placer_(placer), json_(format == RowFormat::kJson) {
  const std::vector<Answer>& answers = placer.answers();
  const auto separator = [&](const NamedField& named) {
    // Only the first field of all those given omits the comma, and only when `first` is set; in
    // JSON the member name follows, as in ',"place":'.
    std::string text = first && &named == fields.data() ? "" : ",";
    if (json_) appendJsonName(text, named.name);
    return text;
  };
  const auto decidedByAnswer = [](const NamedField& named) {
    // The number and its E.164 form depend on the text written, not only on the answer, so they
    // are rendered for each row.
    return named.field != Field::kNumber && named.field != Field::kE164;
  };
  // Each pass adds one run: a single number or E.164 field, or the longest stretch of
  // answer-decided fields starting at i.
  for (std::size_t i = 0; i < fields.size();) {
    if (!decidedByAnswer(fields[i])) {
      runs_.push_back({fields[i].field == Field::kNumber ? Run::What::kNumber : Run::What::kE164,
                       separator(fields[i])});
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < fields.size() && decidedByAnswer(fields[end])) ++end;
    // Each answer's text for the run is its fields, each after its separator.
    runs_.push_back({Run::What::kAnswer, "", textStart_.size()});
    for (const Answer& answer : answers) {
      // The start of answer k's text for this run sits at textStart_[firstText + k], because
      // answers are pushed in order.
      textStart_.push_back(texts_.size());
      for (const NamedField& named : fields.subspan(i, end - i)) {
        texts_ += separator(named);
        const std::string_view value = textOf(answer, named.field);
        if (!json_) {
          appendCsvField(texts_, value);
        } else if (named.field == Field::kTimeZone) {
          appendJsonZones(texts_, value);
        } else {
          appendJsonText(texts_, value);
        }
      }
    }
    i = end;
  }
  // This closing end offset gives the last answer of the last run a next start to measure its
  // length against.
  textStart_.push_back(texts_.size());
}

void AnswerFields::append(std::string_view number, std::string& out, Tally& tally) const {
  const Placement placed = placer_.place(number);
  switch (placed.status) {
    case Status::kFound:
      ++tally.found;
      break;
    case Status::kNotFound:
      ++tally.notFound;
      break;
    case Status::kInvalid:
      ++tally.invalid;
      break;
  }
  for (const Run& run : runs_) {
    switch (run.what) {
      case Run::What::kNumber:
        out += run.separator;
        if (json_) {
          appendJsonString(out, number);
        } else {
          appendCsvField(out, number);
        }
        break;
      case Run::What::kE164: {
        out += run.separator;
        // Without a whole number, JSON gets null and CSV gets an empty field after the separator.
        if (!placed.number.whole()) {
          if (json_) out += "null";
          break;
        }
        // The buffer holds a quote, kE164Length characters, then a quote; writeE164 fills the
        // middle, and CSV takes only the middle.
        std::array<char, kE164Length + 2> quotedE164{'"'};
        writeE164(placed.number, std::span(quotedE164).subspan<1, kE164Length>());
        quotedE164.back() = '"';
        out += json_ ? std::string_view(quotedE164.data(), quotedE164.size())
                     : std::string_view(quotedE164.data() + 1, kE164Length);
        break;
      }
      case Run::What::kAnswer: {
        // For a run with firstText 10 and answer 3, the copied text runs from textStart_[13] up to
        // textStart_[14].
        const std::size_t at = run.firstText + placed.answer;
        out.append(texts_, textStart_[at], textStart_[at + 1] - textStart_[at]);
        break;
      }
    }
  }
}

}  // namespace telgeo::tools
