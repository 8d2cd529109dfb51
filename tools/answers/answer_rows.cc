#include "tools/answers/answer_rows.h"

#include <algorithm>
#include <optional>

#include "tools/answers/text_output.h"
#include "tools/placing/failure.h"

namespace telgeo::placing {
namespace {

// A text in JSON: a string, or null when empty.
void appendJsonText(std::string& out, std::string_view text) {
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
    const std::size_t blank = std::min(zones.find(' '), zones.size());
    appendJsonString(out, zones.substr(0, blank));
    zones.remove_prefix(std::min(blank + 1, zones.size()));
    if (!zones.empty()) out += ',';
  }
  out += ']';
}

}  // namespace

std::vector<Field> allFields() {
  std::vector<Field> fields = askableFields();
  std::erase_if(fields, [](Field field) { return givenOf(field) != FieldGiven::kByDefault; });
  return fields;
}

std::vector<Field> allFieldsButTheNumber() {
  std::vector<Field> fields = allFields();
  std::erase(fields, Field::kNumber);
  return fields;
}

std::vector<Field> askableFields() {
  std::vector<Field> fields;
  for (std::size_t i = 0; i < kFields.size(); ++i) fields.push_back(static_cast<Field>(i));
  return fields;
}

std::vector<Field> readFieldNames(std::span<const std::string_view> names,
                                  std::span<const Field> allowed, std::string_view listName) {
  std::vector<Field> fields;
  for (const std::string_view name : names) {
    const std::optional<Field> field = fieldNamed(name);
    if (!field || std::ranges::find(allowed, *field) == allowed.end()) {
      std::string message = "no field \"" + std::string(name) + "\"";
      if (!listName.empty()) message += " for " + std::string(listName);
      message += "; the fields are ";
      for (const Field& known : allowed) {
        if (&known != allowed.data()) message += ',';
        message += nameOf(known);
      }
      fail(message, FailureKind::kBadRequest);
    }
    if (std::ranges::find(fields, *field) != fields.end()) {
      fail(listName.empty() ? std::string(name) + " is named twice"
                            : std::string(listName) + " names " + std::string(name) + " twice",
           FailureKind::kBadRequest);
    }
    fields.push_back(*field);
  }
  return fields;
}

std::vector<Field> readFieldList(std::string_view list, std::span<const Field> allowed,
                                 std::string_view listName) {
  std::vector<std::string_view> names;
  while (true) {
    const std::size_t comma = std::min(list.find(','), list.size());
    names.push_back(list.substr(0, comma));
    if (comma == list.size()) break;
    list.remove_prefix(comma + 1);
  }
  return readFieldNames(names, allowed, listName);
}

std::string freeName(const std::string& name, std::set<std::string>& taken) {
  std::string free = name;
  for (int suffix = 2; taken.contains(free); ++suffix) free = name + "_" + std::to_string(suffix);
  taken.insert(free);
  return free;
}

AnswerFields::AnswerFields(const Placer& placer, RowFormat format,
                           std::span<const NamedField> fields, bool first)
    : placer_(placer), json_(format == RowFormat::kJson) {
  const std::vector<Answer>& answers = placer.answers();
  const auto separator = [&](const NamedField& named) {
    std::string text = first && &named == fields.data() ? "" : ",";
    if (json_) appendJsonName(text, named.name);
    return text;
  };
  const auto decidedByAnswer = [](const NamedField& named) {
    return sourceOf(named.field) == FieldSource::kAnswer;
  };
  for (std::size_t i = 0; i < fields.size();) {
    if (!decidedByAnswer(fields[i])) {
      runs_.push_back({FieldSource::kNumber, fields[i].field, separator(fields[i])});
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < fields.size() && decidedByAnswer(fields[end])) ++end;
    // Each answer's text for the run is its fields, each after its separator.
    runs_.push_back({FieldSource::kAnswer, fields[i].field, "", textStart_.size()});
    for (const Answer& answer : answers) {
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
  NumberText room;
  for (const Run& run : runs_) {
    if (run.source == FieldSource::kAnswer) {
      const std::size_t at = run.firstText + placed.answer;
      out.append(texts_, textStart_[at], textStart_[at + 1] - textStart_[at]);
      continue;
    }
    out += run.separator;
    if (run.field == Field::kNumber) {
      // What was written is there to show, even when it is nothing.
      if (json_) {
        appendJsonString(out, number);
      } else {
        appendCsvField(out, number);
      }
      continue;
    }
    // Made texts are plain (field.h): written as they are, quoted in JSON.
    const std::string_view text = textOf(number, placed.number, run.field, room);
    if (!json_) {
      out += text;
    } else if (text.empty()) {
      out += "null";
    } else {
      out += '"';
      out += text;
      out += '"';
    }
  }
}

}  // namespace telgeo::placing
