/*
 * Turns placed phone numbers into CSV or JSON row text for a chosen list of fields, and reads,
 * checks and names the field lists that requests give. AnswerFields' constructor splits the fields
 * into runs. Runs fixed by a placer answer, or by a calling schedule at the shared instant, are
 * rendered ahead of time, once per answer or schedule, into texts_, with textStart_ marking where
 * each text begins. Every other field gets a run of its own. append places one number, counts its
 * status in the tally, and walks the runs in order, copying a ready text or making the field for
 * that row. The ready texts are indexed by the answers and schedules as they stood when the object
 * was built.
 */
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

// Words with a blank between two (zone names, offsets), as a JSON array.
void appendJsonWords(std::string& out, std::string_view words) {
  out += '[';
  // Splits on each blank: "UTC-5 UTC-4" gives ["UTC-5","UTC-4"] and an empty text gives []. A
  // blank at the end adds no empty word, since a comma is written only while words remain.
  while (!words.empty()) {
    const std::size_t blank = std::min(words.find(' '), words.size());
    appendJsonString(out, words.substr(0, blank));
    // min keeps the cut within the text when the last word has no blank after it: with "b" left,
    // blank is 1 and one byte is removed, not two.
    words.remove_prefix(std::min(blank + 1, words.size()));
    if (!words.empty()) out += ',';
  }
  out += ']';
}

// The fields whose text is a list of words, an array in JSON.
bool isWordList(Field field) {
  return field == Field::kTimeZone || field == Field::kUtcOffset || field == Field::kLocalTime;
}

}  // namespace

std::vector<Field> allFields() {
  // Of the askable fields, keeps those given by default, in kFields' order.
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
  // Each index of kFields is cast to a Field, so the list holds every field in table order.
  for (std::size_t i = 0; i < kFields.size(); ++i) fields.push_back(static_cast<Field>(i));
  return fields;
}

std::vector<Field> readFieldNames(std::span<const std::string_view> names,
                                  std::span<const Field> allowed, std::string_view listName) {
  std::vector<Field> fields;
  for (const std::string_view name : names) {
    // A name that is unknown, or known but not in allowed, fails as a bad request that lists the
    // allowed names. For name "zip" and listName "fields" the message starts: no field "zip" for
    // fields; the fields are.
    const std::optional<Field> field = fieldNamed(name);
    if (!field || std::ranges::find(allowed, *field) == allowed.end()) {
      std::string message = "no field \"" + std::string(name) + "\"";
      if (!listName.empty()) message += " for " + std::string(listName);
      message += "; the fields are ";
      for (const Field& known : allowed) {
        // Comparing addresses puts a comma before every allowed name but the first.
        if (&known != allowed.data()) message += ',';
        message += nameOf(known);
      }
      fail(message, FailureKind::kBadRequest);
    }
    // A field named twice also fails, so the result holds each field once, in the order named.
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
    // Every comma starts another name, and no name is trimmed. So an empty list, "a,,b" or a
    // trailing comma hands readFieldNames an empty name.
    const std::size_t comma = std::min(list.find(','), list.size());
    names.push_back(list.substr(0, comma));
    if (comma == list.size()) break;
    list.remove_prefix(comma + 1);
  }
  return readFieldNames(names, allowed, listName);
}

std::string freeName(const std::string& name, std::set<std::string>& taken) {
  std::string free = name;
  // Appends _2, _3 and so on until the name is free: with "place" and "place_2" taken, "place"
  // becomes "place_3". The result is added to taken so that later calls avoid it.
  for (int suffix = 2; taken.contains(free); ++suffix) free = name + "_" + std::to_string(suffix);
  taken.insert(free);
  return free;
}

std::string looseName(std::string_view name) {
  const std::size_t first = name.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  // find_last_not_of cannot miss here, since a non-blank was found. " Place\t" trims to "Place"
  // and lowers to "place", and only ASCII letters are lowered.
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  std::string loose(name);
  for (char& c : loose) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return loose;
}

AnswerFields::AnswerFields(const Placer& placer, RowFormat format,
                           std::span<const NamedField> fields, bool first,
                           const CallingSettings& calling)
    : placer_(placer), json_(format == RowFormat::kJson), calling_(calling) {
  const std::vector<Answer>& answers = placer.answers();
  const auto separator = [&](const NamedField& named) {
    // Only the row's first field goes without a comma, and only when first is set. In JSON the
    // field's name follows the separator.
    std::string text = first && &named == fields.data() ? "" : ",";
    if (json_) appendJsonName(text, named.name);
    return text;
  };
  const bool rowsHaveMoments = calling_.perRow;
  // Instant fields are made per row when rows carry their own moment, as are time_zone and
  // zone_source when postal zones are on; appendRowMoment writes both kinds.
  const auto madeForTheRow = [&](Field field) {
    if (sourceOf(field) == FieldSource::kInstant) return rowsHaveMoments;
    return calling_.postalZones && (field == Field::kTimeZone || field == Field::kZoneSource);
  };
  const auto decidedByAnswer = [&](const NamedField& named) {
    return sourceOf(named.field) == FieldSource::kAnswer && !madeForTheRow(named.field);
  };
  // Takes the longest stretch from i whose fields all satisfy belongs. fields[i] itself does, so a
  // run is never empty and the loop always moves on.
  const auto runOf = [&](std::size_t i, auto belongs) {
    std::size_t end = i;
    while (end < fields.size() && belongs(fields[end])) ++end;
    return fields.subspan(i, end - i);
  };
  const auto decidedByInstant = [&](const NamedField& named) {
    return sourceOf(named.field) == FieldSource::kInstant && !madeForTheRow(named.field);
  };
  for (std::size_t i = 0; i < fields.size();) {
    if (decidedByInstant(fields[i])) {
      // One instant for every row: the fields are the same for all answers
      // of a schedule, so each schedule's text is made once, and the few of
      // them stay in the cache however many answers there are.
      const std::span<const NamedField> run = runOf(i, decidedByInstant);
      // firstText is the place in textStart_ of this run's first schedule text; append adds the
      // row's schedule number to it.
      runs_.push_back({RunKind::kSchedule, fields[i].field, "", textStart_.size()});
      for (std::uint32_t schedule = 0; schedule < calling_.times->scheduleCount(); ++schedule) {
        textStart_.push_back(texts_.size());
        const CallingAnswer scheduled = calling_.times->scheduleAt(schedule, calling_.at);
        for (const NamedField& named : run) {
          texts_ += separator(named);
          std::string text;
          appendTextOf(text, named.field, scheduled, calling_.at);
          appendField(texts_, named.field, text);
        }
      }
      i += run.size();
      continue;
    }
    if (!decidedByAnswer(fields[i])) {
      const RunKind kind = madeForTheRow(fields[i].field) ? RunKind::kRowMoment : RunKind::kNumber;
      runs_.push_back({kind, fields[i].field, separator(fields[i])});
      ++i;
      continue;
    }
    // Each answer's text for the run is its fields, each after its separator.
    const std::span<const NamedField> run = runOf(i, decidedByAnswer);
    // The answers' texts follow from firstText in answer order, so append finds answer k's text at
    // firstText + k.
    runs_.push_back({RunKind::kAnswer, fields[i].field, "", textStart_.size()});
    for (const Answer& answer : answers) {
      textStart_.push_back(texts_.size());
      for (const NamedField& named : run) {
        texts_ += separator(named);
        appendField(texts_, named.field, textOf(answer, named.field));
      }
    }
    i += run.size();
  }
  // A closing start, so textStart_[k + 1] ends text k, the last one included. The texts of
  // successive runs lie end to end, so each run's last text ends where the next run's first
  // begins.
  textStart_.push_back(texts_.size());
}

void AnswerFields::appendField(std::string& out, Field field, std::string_view text) const {
  if (!json_) {
    appendCsvField(out, text);
  } else if (isWordList(field)) {
    appendJsonWords(out, text);
  } else {
    appendJsonText(out, text);
  }
}

void AnswerFields::appendRowMoment(Field field, const Placement& placed, const RowMoment& moment,
                                   std::optional<CallingAnswer>& calling, std::string& out) const {
  if (sourceOf(field) != FieldSource::kInstant) {
    // time_zone or zone_source, when a postal code's zone stands for the number's.
    const Answer& answer = placer_.answers()[placed.answer];
    // When the moment's zone does not stand for this answer, the answer's own text is written.
    if (!calling_.times->zoneStandsFor(placed.answer, moment.zone)) {
      appendField(out, field, textOf(answer, field));
    } else {
      appendField(out, field, textOf(answer, field, moment.zone));
    }
    return;
  }
  // With no moment, each instant field is empty: null in JSON, nothing in CSV.
  if (!moment.at) {
    appendField(out, field, "");
    return;
  }
  // Worked out once for the row, whichever of its fields asks first.
  if (!calling) calling = calling_.times->answerAt(placed.answer, *moment.at, moment.zone);
  if (!json_) {
    appendTextOf(out, field, *calling, *moment.at);  // plain: nothing to quote
    return;
  }
  std::string text;
  appendTextOf(text, field, *calling, *moment.at);
  appendField(out, field, text);
}

void AnswerFields::append(std::string_view number, const NumberReading& reading, std::string& out,
                          Tally& tally, const RowMoment* moment) const {
  // Each of the three statuses has its own count, raised once per number.
  const Placement placed = placer_.place(reading);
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
  // room is scratch space that textOf may use for a made text. calling is worked out at most once
  // per row and is shared by that row's instant fields.
  NumberText room;
  std::optional<CallingAnswer> calling;
  for (const Run& run : runs_) {
    if (run.kind == RunKind::kAnswer || run.kind == RunKind::kSchedule) {
      // A ready-made run is one slice of texts_, its separators included, chosen by the answer or
      // by the answer's schedule.
      const std::size_t at = run.firstText + (run.kind == RunKind::kAnswer
                                                  ? placed.answer
                                                  : calling_.times->scheduleOf(placed.answer));
      out.append(texts_, textStart_[at], textStart_[at + 1] - textStart_[at]);
      continue;
    }
    out += run.separator;
    if (run.kind == RunKind::kRowMoment) {
      appendRowMoment(
          run.field, placed, moment ? *moment : RowMoment{calling_.at, {}}, calling, out);
      continue;
    }
    if (run.field == Field::kNumber) {
      // What was written is there to show, even when it is nothing.
      if (json_) {
        // The number is quoted and escaped even when it is empty, where other fields would turn
        // empty into null.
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
