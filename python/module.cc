// telgeo._telgeo: the compiled half of the Python package telgeo, over the
// libraries that tel-geo-batch places with and names its fields by.  It
// loads a table of answers and places columns of numbers into NumPy arrays;
// the package's Python half (telgeo/__init__.py, telgeo/pandas.py) gives
// them their public face.  Placing runs without the GIL, a slice of the
// column at a time, so that other threads run meanwhile and a column of any
// length needs little memory beyond its answers.
//
// The fields decided at an instant are worked out by the calling library
// as the batch works them out: with one instant for a whole column, once
// for each schedule (a few dozen), and shared by the numbers of each; with
// an instant or a postal code for each number, for each number, in the
// same pass that places it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/calling_request.h"
#include "python/instant_column.h"
#include "python/number_column.h"
#include "tools/answers/answer_rows.h"
#include "tools/answers/field.h"
#include "tools/calling/calling_times.h"
#include "tools/placing/failure.h"
#include "tools/placing/placer.h"
#include "tools/placing/written_number.h"
#include "tools/tables/answer_table.h"
#include "tools/tables/calling_tables.h"

namespace py = pybind11;

namespace telgeo::python {
namespace {

using placing::Field;
using placing::FieldSource;
using placing::kFields;
using placing::Placement;

// Numbers placed between two takings of the GIL: enough that taking it
// costs nothing, few enough that a slice's text stays in the cache.
constexpr std::size_t kSlice = 1 << 14;

py::str textObject(std::string_view text) { return py::str(text.data(), text.size()); }

py::tuple namesOf(std::span<const Field> fields) {
  py::tuple names(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) names[i] = textObject(nameOf(fields[i]));
  return names;
}

// Every field that may be asked for but the number, which the caller holds.
std::vector<Field> askableAnswerFields() {
  std::vector<Field> fields = placing::askableFields();
  std::erase(fields, Field::kNumber);
  return fields;
}

// The answer fields asked for, in the order asked: the default ones for
// None, else names (a list, or one str of them with commas) that the library
// checks as it checks the batch's -f; ValueError with its message.
std::vector<Field> readAnswerFields(const py::handle fields) {
  static const std::vector<Field> defaultFields = placing::allFieldsButTheNumber();
  static const std::vector<Field> askable = askableAnswerFields();
  if (fields.is_none()) return defaultFields;
  std::vector<Field> read;
  try {
    if (py::isinstance<py::str>(fields)) {
      read = placing::readFieldList(fields.cast<std::string>(), askable);
    } else {
      // What is no str is no field's name, and is shown as str() shows it.
      std::vector<std::string> names;
      for (const py::handle name : fields) names.push_back(py::str(name).cast<std::string>());
      read = placing::readFieldNames(std::vector<std::string_view>(names.begin(), names.end()),
                                     askable);
    }
  } catch (const placing::Failure& failure) {
    throw py::value_error(failure.what());
  }
  return read;
}

// Those fields the number decides, which are made for each number.
std::vector<Field> decidedByNumber(std::span<const Field> fields) {
  std::vector<Field> decided;
  for (const Field field : fields) {
    if (sourceOf(field) == FieldSource::kNumber) decided.push_back(field);
  }
  return decided;
}

// An array of `size` objects, each slot empty (NULL) until it is filled.
py::array objectArray(std::size_t size) {
  return py::array(py::dtype("O"), static_cast<py::ssize_t>(size));
}

PyObject** objectSlots(py::array& array) { return static_cast<PyObject**>(array.mutable_data()); }

// A str of a text the number decides, which is plain ASCII (placing::textOf
// says so), made directly.  A column makes one for each number, and most are
// E.164 forms: their fixed length is copied as one block.
PyObject* newStr(std::string_view text) {
  PyObject* const str = PyUnicode_New(static_cast<py::ssize_t>(text.size()), 127);
  if (str == nullptr) return nullptr;
  auto* const data = static_cast<char*>(PyUnicode_DATA(str));
  if (text.size() == placing::kE164Length) {
    std::copy_n(text.data(), placing::kE164Length, data);
  } else {
    std::ranges::copy(text, data);
  }
  return str;
}

// A slice of a column: its numbers as text, and what placing them gave.
struct Slice {
  // The most numbers a slice holds: kSlice, or fewer for a shorter column
  // (place() places a column of one).
  std::size_t room;
  std::size_t first = 0;  // in the column
  std::size_t count = 0;
  WrittenNumbers written;
  std::vector<placing::NumberReading> readings = std::vector<placing::NumberReading>(room);
  std::vector<std::uint32_t> answers = std::vector<std::uint32_t>(room);
  // The texts of the fields asked that the number decides, field by field,
  // number by number, each in a room of its own.
  std::vector<Field> numberFields;
  std::vector<placing::NumberText> numberTexts;
  std::vector<std::uint8_t> numberTextLengths;

  // Where the fields decided at an instant are worked out for each number:
  // its instant (none where it has none), its postal code, the zone of that
  // code where it stands for the number's own (else empty), and its calling
  // answer (none without an instant).
  std::vector<std::optional<absl::Time>> ats;
  WrittenNumbers zipCodes;
  std::vector<std::string_view> standingZones;
  std::vector<std::optional<placing::CallingAnswer>> callings;

  Slice(std::vector<Field> fields, std::size_t columnSize)
      : room(std::min(kSlice, columnSize)),
        numberFields(std::move(fields)),
        numberTexts(numberFields.size() * room),
        numberTextLengths(numberFields.size() * room) {}

  std::string_view numberText(std::size_t field, std::size_t i) const {
    const std::size_t at = field * room + i;
    return {numberTexts[at].data(), numberTextLengths[at]};
  }
};

// Fills slots [slice.first, ...) with the slice's texts of its number field
// `field` (an index into slice.numberFields), or with `none` for the
// numbers that have none.
void fillNumberTexts(const Slice& slice, std::size_t field, PyObject** slots, PyObject* none) {
  for (std::size_t i = 0; i < slice.count; ++i) {
    const std::string_view text = slice.numberText(field, i);
    PyObject* object = none;
    if (text.empty()) {
      Py_INCREF(object);
    } else {
      object = newStr(text);
      if (object == nullptr) throw py::error_already_set();
    }
    slots[slice.first + i] = object;
  }
}

// How a field's values are made in a call.
enum class Made : std::uint8_t {
  kByNumber,    // for each number, from the number alone
  kByAnswer,    // the answer's, made when the table was read, shared
  kByRow,       // for each number, at its own instant or with its postal code's zone
  kBySchedule,  // once for each schedule, at the call's one instant, shared
};

// How values are handed to Python.
enum class Values : std::uint8_t {
  kObjects,    // str ("" for none), and datetime.datetime in UTC (None for none)
  kForPandas,  // str (`none` for none), and instants as int64 nanoseconds (NaT for none)
};

// The fields whose values are instants, not text.
bool isInstant(Field field) {
  return field == Field::kCallableFrom || field == Field::kCallableUntil;
}

// For each field an answer decides, its text by answer number.
using AnswerTexts = std::array<std::vector<py::str>, kFields.size()>;

// The calling side of one call: what it asks, the calling times lent to it,
// and the values of the fields decided at its one instant, made once for
// each schedule.
class CallingWork {
 public:
  CallingWork(CallingRequest request, std::span<const Field> asked, const placing::Placer& placer,
              const AnswerTexts& texts, const placing::PostalZones* postalZones,
              CallingTimesPool& pool, Values values, py::object none)
      : request_(std::move(request)),
        placer_(placer),
        texts_(texts),
        postalZones_(postalZones),
        values_(values),
        none_(std::move(none)) {
    {
      const py::gil_scoped_release released;
      lease_ = pool.take(request_.window, request_.rules);
    }
    if (request_.timeAsked && !request_.perNumber()) makeScheduleValues(asked);
  }

  Made madeOf(Field field) const {
    switch (sourceOf(field)) {
      case FieldSource::kNumber:
        return Made::kByNumber;
      case FieldSource::kInstant:
        return request_.perNumber() ? Made::kByRow : Made::kBySchedule;
      case FieldSource::kAnswer:
        break;
    }
    const bool zoneField = field == Field::kTimeZone || field == Field::kZoneSource;
    return request_.postalCodes && zoneField ? Made::kByRow : Made::kByAnswer;
  }

  void prepare(Slice& slice) const {
    if (!request_.perNumber()) return;
    slice.ats.resize(slice.room);
    slice.standingZones.resize(slice.room);
    slice.callings.resize(slice.room);
  }

  // What the slice's numbers bring that is read from Python objects, which
  // needs the GIL.
  void readWithTheGil(Slice& slice) {
    if (timeColumn() && request_.atColumn->readsObjects()) readInstants(slice);
    if (request_.postalColumn && request_.postalColumn->readsObjects()) readZipCodes(slice);
  }

  // The rest, and the calling answers of the slice's numbers: called
  // without the GIL, after they are placed.
  void workOut(Slice& slice) {
    if (!request_.perNumber()) return;
    if (timeColumn() && !request_.atColumn->readsObjects()) readInstants(slice);
    if (request_.postalColumn && !request_.postalColumn->readsObjects()) readZipCodes(slice);
    for (std::size_t i = 0; i < slice.count; ++i) {
      const std::uint32_t answer = slice.answers[i];
      std::string_view zone;
      if (postalZones_ != nullptr) {
        zone = postalZones_->zoneOf(slice.zipCodes[i]);
        if (!(*lease_)->zoneStandsFor(answer, zone)) zone = {};
      }
      slice.standingZones[i] = zone;
      if (!request_.timeAsked) continue;
      if (!timeColumn()) slice.ats[i] = request_.at;
      slice.callings[i].reset();
      if (slice.ats[i]) slice.callings[i] = (*lease_)->answerAt(answer, *slice.ats[i], zone);
    }
  }

  // Number i's value of `field`, made for the row: a new reference.
  PyObject* rowObject(Field field, const Slice& slice, std::size_t i) {
    if (sourceOf(field) == FieldSource::kAnswer) {
      const std::string_view zone = slice.standingZones[i];
      if (zone.empty())
        return newReference(texts_[static_cast<std::size_t>(field)][slice.answers[i]]);
      return newReference(shared(textOf(placer_.answers()[slice.answers[i]], field, zone)));
    }
    const std::optional<placing::CallingAnswer>& calling = slice.callings[i];
    if (isInstant(field)) {
      if (!calling) return newReference(py::none());
      return newReference(instantObject(field, *calling));
    }
    if (!calling) return newReference(none_);
    return newReference(calledText(field, *calling, *slice.ats[i]));
  }

  // Number i's value of an instant field as pandas takes it.
  std::int64_t rowNanoseconds(Field field, const Slice& slice, std::size_t i) const {
    const std::optional<placing::CallingAnswer>& calling = slice.callings[i];
    return calling ? nanosecondsOf(field, *calling) : kNotATime;
  }

  // The value of a field made for each schedule, for answer `answer`.
  py::handle scheduleObject(Field field, std::uint32_t answer) const {
    return scheduleObjects_[static_cast<std::size_t>(field)][(*lease_)->scheduleOf(answer)];
  }

  std::int64_t scheduleNanoseconds(Field field, std::uint32_t answer) const {
    const std::uint32_t schedule = (*lease_)->scheduleOf(answer);
    return nanosecondsOf(field, *schedules_[schedule]);
  }

  // The batch reports each record whose instant it cannot read; a call
  // warns once, with the count and the first.
  void warnOfUnread(int stacklevel) const {
    if (unread_.count == 0) return;
    const std::string message = unread_.message("at");
    if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), stacklevel) != 0) {
      throw py::error_already_set();
    }
  }

 private:
  bool timeColumn() const { return request_.timeAsked && request_.atColumn; }

  void readInstants(Slice& slice) {
    request_.atColumn->read(slice.first, std::span(slice.ats).first(slice.count), unread_);
  }

  void readZipCodes(Slice& slice) {
    slice.zipCodes.clear();
    request_.postalColumn->write(slice.first, slice.count, slice.zipCodes);
  }

  static PyObject* newReference(py::handle object) {
    Py_INCREF(object.ptr());
    return object.ptr();
  }

  // One str for each distinct text of the few that many numbers share.
  py::handle shared(std::string_view text) {
    auto found = shared_.find(text);
    if (found == shared_.end()) {
      found = shared_.emplace(std::string(text), textObject(text)).first;
    }
    return found->second;
  }

  py::object calledText(Field field, const placing::CallingAnswer& calling, absl::Time at) {
    std::string text;
    placing::appendTextOf(text, field, calling, at);
    if (text.empty()) return none_;
    // Local times are the instant's own; offsets and yes or no are shared.
    if (field == Field::kLocalTime) return textObject(text);
    return py::reinterpret_borrow<py::object>(shared(text));
  }

  py::object instantObject(Field field, const placing::CallingAnswer& calling) const {
    const std::optional<absl::Time>& instant =
        field == Field::kCallableFrom ? calling.from : calling.until;
    return instant ? utcDateTime(*instant) : py::none();
  }

  static std::int64_t nanosecondsOf(Field field, const placing::CallingAnswer& calling) {
    const std::optional<absl::Time>& instant =
        field == Field::kCallableFrom ? calling.from : calling.until;
    return instant ? unixNanoseconds(*instant) : kNotATime;
  }

  // Each schedule's calling answer at the instant, and the values of the
  // fields asked, for the schedules the table's answers have.
  void makeScheduleValues(std::span<const Field> asked) {
    const std::size_t answers = placer_.answers().size();
    for (std::uint32_t answer = 0; answer < answers; ++answer) {
      const std::uint32_t schedule = (*lease_)->scheduleOf(answer);
      if (schedule >= schedules_.size()) schedules_.resize(schedule + 1);
      if (!schedules_[schedule])
        schedules_[schedule] = (*lease_)->scheduleAt(schedule, request_.at);
    }
    for (const Field field : asked) {
      if (sourceOf(field) != FieldSource::kInstant) continue;
      std::vector<py::object>& objects = scheduleObjects_[static_cast<std::size_t>(field)];
      for (const std::optional<placing::CallingAnswer>& calling : schedules_) {
        if (!calling || (isInstant(field) && values_ == Values::kForPandas)) {
          // A schedule no answer has; pandas takes its instants as numbers.
          objects.push_back(py::none());
        } else if (isInstant(field)) {
          objects.push_back(instantObject(field, *calling));
        } else {
          objects.push_back(calledText(field, *calling, request_.at));
        }
      }
    }
  }

  CallingRequest request_;
  const placing::Placer& placer_;
  const AnswerTexts& texts_;
  const placing::PostalZones* postalZones_;  // when numbers come with postal codes
  Values values_;
  py::object none_;
  std::unique_ptr<CallingTimesPool::Lease> lease_;
  UnreadInstants unread_;
  std::vector<std::optional<placing::CallingAnswer>> schedules_;
  std::array<std::vector<py::object>, kFields.size()> scheduleObjects_;
  std::map<std::string, py::object, std::less<>> shared_;
};

class LoadedPlacer {
 public:
  LoadedPlacer(const std::string& tablePath, std::string postalZonePath)
      : placer_(load(tablePath)), postalZonePath_(std::move(postalZonePath)), pool_(placer_) {
    // One str for each distinct text, shared by every answer and field
    // that has it.
    std::unordered_map<std::string_view, py::str> shared;
    for (std::size_t f = 0; f < kFields.size(); ++f) {
      const auto field = static_cast<Field>(f);
      if (sourceOf(field) != FieldSource::kAnswer) continue;
      for (const placing::Answer& answer : placer_.answers()) {
        const std::string_view text = placing::textOf(answer, field);
        auto found = shared.find(text);
        if (found == shared.end()) found = shared.emplace(text, textObject(text)).first;
        texts_[f].push_back(found->second);
      }
    }
  }

  // {field: [its text for answer 0, answer 1, ...]} for each field that the
  // answer alone decides.
  py::dict answerTexts() const {
    py::dict texts;
    for (std::size_t f = 0; f < kFields.size(); ++f) {
      if (sourceOf(static_cast<Field>(f)) != FieldSource::kAnswer) continue;
      py::list column;
      for (const py::str& text : texts_[f]) column.append(text);
      texts[textObject(kFields[f].name)] = column;
    }
    return texts;
  }

  // Every zone that the table of ZIP codes gives, each once, sorted.
  py::tuple postalZoneNames() const {
    const placing::PostalZones& zones = postalZones();
    std::set<std::string_view> names;
    constexpr int kZipCodes = 100'000;
    for (int zip = 0; zip < kZipCodes; ++zip) {
      std::string text = std::to_string(zip);
      text.insert(0, 5 - text.size(), '0');
      const std::string_view zone = zones.zoneOf(text);
      if (!zone.empty()) names.insert(zone);
    }
    py::tuple tuple(names.size());
    std::size_t i = 0;
    for (const std::string_view name : names) tuple[i++] = textObject(name);
    return tuple;
  }

  // {field: object array} for the answer fields asked (readAnswerFields).
  // Each text of a field the answer decides is its one shared str; a field
  // the number decides is one str per number, "" where it has none;
  // callable_from and callable_until are datetimes in UTC, or None.
  py::dict placeMany(py::handle numbers, py::handle fields, py::tuple missing,
                     const CallingKeywords& keywords, int stacklevel) const {
    const std::vector<Field> asked = readAnswerFields(fields);
    const NumberColumn column(numbers, missing);
    std::optional<CallingWork> calling =
        callingWork(keywords, asked, column.size(), missing, false, Values::kObjects, py::str(""));
    py::dict placed;
    for (auto& [field, array] : placeObjects(column, asked, calling ? &*calling : nullptr)) {
      placed[textObject(nameOf(field))] = std::move(array);
    }
    if (calling) calling->warnOfUnread(stacklevel);
    return placed;
  }

  // (answer numbers as an array of NumPy's index type, intp, {field:
  // array} for the fields asked that are made for each number, {field:
  // array by answer number} for those made for the call's one instant):
  // for callers that turn answers into something else, such as categorical
  // codes: NumPy takes by intp indices without first converting them.  The
  // fields that the answer decides alone are left to answer_texts().
  // `none` stands where a number has no text (pandas wants its missing
  // value there, not ""); instants are int64 nanoseconds, NaT for none.
  py::tuple placeAnswers(py::handle numbers, py::handle fields, py::tuple missing, py::object none,
                         const CallingKeywords& keywords, int stacklevel) const {
    const std::vector<Field> asked = readAnswerFields(fields);
    const NumberColumn column(numbers, missing);
    std::optional<CallingWork> calling =
        callingWork(keywords, asked, column.size(), missing, false, Values::kForPandas, none);
    const auto madeOf = [&](Field field) {
      if (calling) return calling->madeOf(field);
      return sourceOf(field) == FieldSource::kNumber ? Made::kByNumber : Made::kByAnswer;
    };
    std::vector<Field> byRow;
    for (const Field field : asked) {
      if (madeOf(field) == Made::kByNumber || madeOf(field) == Made::kByRow) byRow.push_back(field);
    }
    py::array_t<py::ssize_t> answers(static_cast<py::ssize_t>(column.size()));
    py::ssize_t* const answerSlots = answers.mutable_data();
    std::vector<py::array> rows;
    for (const Field field : byRow)
      rows.push_back(valueArray(field, Values::kForPandas, column.size()));
    placeColumn(
        column, decidedByNumber(asked), calling ? &*calling : nullptr, [&](const Slice& slice) {
          std::copy_n(slice.answers.begin(), slice.count, answerSlots + slice.first);
          std::size_t numberField = 0;
          for (std::size_t f = 0; f < byRow.size(); ++f) {
            if (madeOf(byRow[f]) == Made::kByNumber) {
              fillNumberTexts(slice, numberField++, objectSlots(rows[f]), none.ptr());
            } else {
              fillRowValues(*calling, byRow[f], Values::kForPandas, slice, rows[f]);
            }
          }
        });
    if (calling) calling->warnOfUnread(stacklevel);
    py::dict rowValues;
    for (std::size_t f = 0; f < byRow.size(); ++f) {
      rowValues[textObject(nameOf(byRow[f]))] = std::move(rows[f]);
    }
    py::dict answerValues;
    const std::size_t answerCount = placer_.answers().size();
    for (const Field field : asked) {
      if (madeOf(field) != Made::kBySchedule) continue;
      py::array values = valueArray(field, Values::kForPandas, answerCount);
      for (std::uint32_t a = 0; a < answerCount; ++a) {
        if (isInstant(field)) {
          static_cast<std::int64_t*>(values.mutable_data())[a] =
              calling->scheduleNanoseconds(field, a);
        } else {
          objectSlots(values)[a] = newReference(calling->scheduleObject(field, a));
        }
      }
      answerValues[textObject(nameOf(field))] = std::move(values);
    }
    return py::make_tuple(std::move(answers), std::move(rowValues), std::move(answerValues));
  }

  // One number's fields, in the order asked: the default ones for None
  // (FIELDS: the number as given, then its texts, "" where it has none),
  // else the answer fields named, as place_many() gives them.
  py::tuple placeOne(py::handle number, const py::tuple& missing, py::handle fields,
                     const CallingKeywords& keywords) const {
    WrittenNumbers written;
    if (!writeNumberObject(number, missing, written)) {
      throw py::type_error(typeWithArticle(number) +
                           " is not a telephone number (str, bytes, int or float)");
    }
    const std::vector<Field> asked =
        fields.is_none() ? placing::allFields() : readAnswerFields(fields);
    std::vector<Field> answerFields = asked;
    std::erase(answerFields, Field::kNumber);
    std::optional<CallingWork> calling =
        callingWork(keywords, answerFields, 1, missing, true, Values::kObjects, py::str(""));
    py::tuple values(asked.size());
    if (calling) {
      const NumberColumn column(py::make_tuple(number), missing);
      const auto placed = placeObjects(column, answerFields, &*calling);
      for (std::size_t i = 0, a = 0; i < asked.size(); ++i) {
        values[i] = asked[i] == Field::kNumber ? number : placed[a++].second[py::int_(0)];
      }
      return values;
    }
    const Placement placed = placer_.place(written[0]);
    placing::NumberText room;
    for (std::size_t i = 0; i < asked.size(); ++i) {
      const Field field = asked[i];
      if (field == Field::kNumber) {
        values[i] = number;
      } else if (sourceOf(field) == FieldSource::kNumber) {
        values[i] = textObject(placing::textOf(written[0], placed.number, field, room));
      } else {
        values[i] = texts_[static_cast<std::size_t>(field)][placed.answer];
      }
    }
    return values;
  }

 private:
  static placing::Placer load(const std::string& tablePath) {
    const py::gil_scoped_release released;
    return placing::loadPlacer(tablePath);
  }

  // The table of ZIP codes' zones, loaded on first use; DataError when it
  // cannot be.
  const placing::PostalZones& postalZones() const {
    const py::gil_scoped_release released;
    std::call_once(postalZonesLoaded_,
                   [&] { postalZones_ = placing::PostalZones::load(postalZonePath_); });
    return *postalZones_;
  }

  // The calling side of a call, when it needs one: time fields asked, or
  // postal codes given.
  std::optional<CallingWork> callingWork(const CallingKeywords& keywords,
                                         std::span<const Field> asked, std::size_t numbers,
                                         const py::tuple& missing, bool oneNumber, Values values,
                                         py::object none) const {
    CallingRequest request = readCallingRequest(keywords, asked, numbers, missing, oneNumber);
    if (!request.needsTimes()) return std::nullopt;
    const placing::PostalZones* const zones = request.postalCodes ? &postalZones() : nullptr;
    return std::optional<CallingWork>(std::in_place,
                                      std::move(request),
                                      asked,
                                      placer_,
                                      texts_,
                                      zones,
                                      pool_,
                                      values,
                                      std::move(none));
  }

  // An array for `size` values of `field`: objects, or int64 nanoseconds
  // for pandas' instants.
  static py::array valueArray(Field field, Values values, std::size_t size) {
    if (values == Values::kForPandas && isInstant(field)) {
      return py::array_t<std::int64_t>(static_cast<py::ssize_t>(size));
    }
    return objectArray(size);
  }

  static PyObject* newReference(py::handle object) {
    Py_INCREF(object.ptr());
    return object.ptr();
  }

  static void fillRowValues(CallingWork& calling, Field field, Values values, const Slice& slice,
                            py::array& array) {
    if (values == Values::kForPandas && isInstant(field)) {
      auto* const slots = static_cast<std::int64_t*>(array.mutable_data());
      for (std::size_t i = 0; i < slice.count; ++i) {
        slots[slice.first + i] = calling.rowNanoseconds(field, slice, i);
      }
      return;
    }
    PyObject** const slots = objectSlots(array);
    for (std::size_t i = 0; i < slice.count; ++i) {
      PyObject* const object = calling.rowObject(field, slice, i);
      if (object == nullptr) throw py::error_already_set();
      slots[slice.first + i] = object;
    }
  }

  // The fields asked of a column, each an object array.
  std::vector<std::pair<Field, py::array>> placeObjects(const NumberColumn& column,
                                                        std::span<const Field> asked,
                                                        CallingWork* calling) const {
    std::vector<std::pair<Field, py::array>> out;
    for (const Field field : asked) out.emplace_back(field, objectArray(column.size()));
    const py::str none("");
    const std::vector<Field> numberFields = decidedByNumber(asked);
    placeColumn(column, numberFields, calling, [&](const Slice& slice) {
      for (auto& [field, array] : out) {
        PyObject** const slots = objectSlots(array);
        const Made made = calling                                   ? calling->madeOf(field)
                          : sourceOf(field) == FieldSource::kNumber ? Made::kByNumber
                                                                    : Made::kByAnswer;
        switch (made) {
          case Made::kByNumber: {
            const auto at = std::ranges::find(numberFields, field) - numberFields.begin();
            fillNumberTexts(slice, static_cast<std::size_t>(at), slots, none.ptr());
            break;
          }
          case Made::kByAnswer: {
            const std::vector<py::str>& texts = texts_[static_cast<std::size_t>(field)];
            for (std::size_t i = 0; i < slice.count; ++i) {
              slots[slice.first + i] = newReference(texts[slice.answers[i]]);
            }
            break;
          }
          case Made::kByRow:
            fillRowValues(*calling, field, Values::kObjects, slice, array);
            break;
          case Made::kBySchedule:
            for (std::size_t i = 0; i < slice.count; ++i) {
              slots[slice.first + i] =
                  newReference(calling->scheduleObject(field, slice.answers[i]));
            }
            break;
        }
      }
    });
    return out;
  }

  // Places the column a slice at a time and hands each slice to `take`,
  // with the GIL held.  The GIL is released while the numbers are placed
  // (and their calling answers worked out), and while they are read when
  // they are not Python objects.
  template <typename Take>
  void placeColumn(const NumberColumn& column, std::vector<Field> numberFields,
                   CallingWork* calling, Take take) const {
    Slice slice(std::move(numberFields), column.size());
    if (calling != nullptr) calling->prepare(slice);
    for (slice.first = 0; slice.first < column.size(); slice.first += kSlice) {
      slice.count = std::min(kSlice, column.size() - slice.first);
      slice.written.clear();
      if (column.readsObjects()) column.write(slice.first, slice.count, slice.written);
      if (calling != nullptr) calling->readWithTheGil(slice);
      {
        const py::gil_scoped_release released;
        if (!column.readsObjects()) column.write(slice.first, slice.count, slice.written);
        placeSlice(slice);
        if (calling != nullptr) calling->workOut(slice);
      }
      take(slice);
    }
  }

  // Reads the slice's numbers first and looks them up after, so that the
  // lookups, each likely a cache miss, do not wait on one another.
  void placeSlice(Slice& slice) const {
    for (std::size_t i = 0; i < slice.count; ++i) {
      slice.readings[i] = placing::readWrittenNumber(slice.written[i]);
    }
    for (std::size_t i = 0; i < slice.count; ++i) {
      slice.answers[i] = placer_.place(slice.readings[i]).answer;
    }
    for (std::size_t f = 0; f < slice.numberFields.size(); ++f) {
      for (std::size_t i = 0; i < slice.count; ++i) {
        const std::size_t at = f * slice.room + i;
        const std::string_view text = placing::textOf(
            slice.written[i], slice.readings[i], slice.numberFields[f], slice.numberTexts[at]);
        // At the start of its room (the number as written, the one text made
        // elsewhere, is no answer field), so its length finds it again.
        slice.numberTextLengths[at] = static_cast<std::uint8_t>(text.size());
      }
    }
  }

  placing::Placer placer_;
  AnswerTexts texts_;
  std::string postalZonePath_;
  mutable std::once_flag postalZonesLoaded_;
  mutable std::optional<placing::PostalZones> postalZones_;
  mutable CallingTimesPool pool_;
};

}  // namespace
}  // namespace telgeo::python

PYBIND11_MODULE(_telgeo, module) {
  using telgeo::python::LoadedPlacer;
  module.doc() =
      "The compiled half of telgeo: a table of answers loaded, and columns of numbers placed.  "
      "Use the package telgeo itself.";

  // The fields and what decides each come from the library, as the batch's
  // do, so that the package holds no list of its own.
  using telgeo::python::namesOf;
  using telgeo::python::textObject;
  module.attr("FIELDS") = namesOf(telgeo::placing::allFields());
  module.attr("ANSWER_FIELDS") = namesOf(telgeo::placing::allFieldsButTheNumber());
  module.attr("ALL_ANSWER_FIELDS") = namesOf(telgeo::python::askableAnswerFields());
  py::dict sources;
  for (const telgeo::placing::Field field : telgeo::placing::askableFields()) {
    sources[textObject(nameOf(field))] = textObject(nameOf(sourceOf(field)));
  }
  module.attr("FIELD_SOURCES") = sources;
  module.def(
      "read_answer_fields",
      [](py::handle fields) { return namesOf(telgeo::python::readAnswerFields(fields)); },
      py::arg("fields"),
      "The answer fields asked for, as a tuple in the order asked: ANSWER_FIELDS for None, "
      "else names from ALL_ANSWER_FIELDS (an iterable, or one str of them with commas); "
      "ValueError with tel-geo-batch's message for a name that is no answer field or one given "
      "twice.");
  module.def(
      "free_name",
      [](const std::string& name, py::set taken) {
        // Only a str can be taken by a name; the set may hold any column label.
        std::set<std::string> names;
        for (const py::handle label : taken) {
          if (py::isinstance<py::str>(label)) names.insert(label.cast<std::string>());
        }
        const std::string free = telgeo::placing::freeName(name, names);
        taken.add(textObject(free));
        return free;
      },
      py::arg("name"),
      py::arg("taken"),
      "name, or the first of name_2, name_3, ... that the set taken lacks, as tel-geo-batch "
      "names an added column; it is then added to taken.");
  module.attr("ANSWER_TABLE_NAME") = textObject(telgeo::placing::kAnswerTableName);
  module.attr("ZIP_ZONE_TABLE_NAME") = textObject(telgeo::placing::kPostalZoneTableName);
  // The texts of answer fields beyond those of a table's answers, which
  // pandas makes categories of: zone_source's where a postal code's zone
  // stands in, callable's.
  {
    using telgeo::placing::Callable;
    using telgeo::placing::CallingAnswer;
    using telgeo::placing::Field;
    py::tuple callable(2);
    for (const auto& [at, value] : {std::pair(0, Callable::kNo), std::pair(1, Callable::kYes)}) {
      std::string text;
      CallingAnswer calling;
      calling.callable = value;
      telgeo::placing::appendTextOf(text, Field::kCallable, calling, absl::Time());
      callable[at] = textObject(text);
    }
    py::dict texts;
    texts["zone_source"] = py::make_tuple(textObject(telgeo::placing::kPostalCodeZoneSource));
    texts["callable"] = callable;
    module.attr("_CALLING_TEXTS") = texts;
  }
  module.def("type_with_article",
             &telgeo::python::typeWithArticle,
             py::arg("object"),
             "The type of object as Python code names it, after \"a\" or \"an\": \"a dict\".");

  // The message is tel-geo-batch's, one problem a line.  The paths in it are
  // the file system's bytes, which need not be UTF-8: they are decoded as
  // os.fsdecode decodes a name, so that the message still shows them.
  static py::exception<telgeo::placing::Failure> dataError(module, "DataError", PyExc_RuntimeError);
  py::register_local_exception_translator([](std::exception_ptr thrown) {
    if (!thrown) return;
    try {
      std::rethrow_exception(thrown);
    } catch (const telgeo::placing::Failure& failure) {
      PyErr_SetObject(dataError.ptr(), telgeo::python::messageOf(failure).ptr());
    }
  });

  // The keywords that ask for the fields decided at an instant, together.
  using telgeo::python::CallingKeywords;
  py::class_<CallingKeywords>(module, "CallingKeywords")
      .def(py::init([](py::object at,
                       py::object atZone,
                       py::object window,
                       py::object windows,
                       py::object postalCodes) {
             return CallingKeywords{std::move(at),
                                    std::move(atZone),
                                    std::move(window),
                                    std::move(windows),
                                    std::move(postalCodes)};
           }),
           py::arg("at") = py::none(),
           py::arg("at_zone") = py::none(),
           py::arg("window") = py::none(),
           py::arg("windows") = py::none(),
           py::arg("postal_codes") = py::none(),
           "The keywords of when to call as a call was given them: at (one instant, or a "
           "column of them), at_zone, window, windows (a table's path) and postal_codes (one "
           "code for place_one, else a column of them).");
  // None for a call that gives none of them.
  const auto keywordsOf = [](const py::object& calling) {
    return calling.is_none() ? CallingKeywords{} : calling.cast<CallingKeywords>();
  };
  py::class_<LoadedPlacer>(module, "Placer")
      .def(py::init<const std::string&, std::string>(),
           py::arg("table_path"),
           py::arg("zip_zone_path"),
           "Reads and checks the table of answers at table_path; DataError when it cannot.  The "
           "table of ZIP codes' zones at zip_zone_path is read when postal codes are first given.")
      .def("answer_texts",
           &LoadedPlacer::answerTexts,
           "{field: [text of answer 0, answer 1, ...]} for the fields an answer decides.")
      .def("postal_zone_names",
           &LoadedPlacer::postalZoneNames,
           "Every zone the table of ZIP codes gives, each once, sorted.")
      .def(
          "place_many",
          [keywordsOf](const LoadedPlacer& placer,
                       py::handle numbers,
                       py::handle fields,
                       py::tuple missing,
                       const py::object& calling,
                       int stacklevel) {
            return placer.placeMany(
                numbers, fields, std::move(missing), keywordsOf(calling), stacklevel);
          },
          py::arg("numbers"),
          py::arg("fields"),
          py::arg("missing") = py::tuple(),
          py::arg("calling") = py::none(),
          py::arg("stacklevel") = 1,
          "{field: object array} for the answer fields asked (read_answer_fields); "
          "callable_from and callable_until as datetimes in UTC.  A RuntimeWarning, stacklevel "
          "frames up, for instants of a column of them that cannot be read.")
      .def(
          "place_answers",
          [keywordsOf](const LoadedPlacer& placer,
                       py::handle numbers,
                       py::handle fields,
                       py::tuple missing,
                       py::object none,
                       const py::object& calling,
                       int stacklevel) {
            return placer.placeAnswers(numbers,
                                       fields,
                                       std::move(missing),
                                       std::move(none),
                                       keywordsOf(calling),
                                       stacklevel);
          },
          py::arg("numbers"),
          py::arg("fields"),
          py::arg("missing") = py::tuple(),
          py::arg("none") = py::str(""),
          py::arg("calling") = py::none(),
          py::arg("stacklevel") = 1,
          "(answer numbers as an intp array, {field: array} for the fields asked that are made "
          "for each number, {field: array by answer number} for those made for one instant); "
          "none where a number has no text, instants as int64 nanoseconds (NaT for none).")
      .def(
          "place_one",
          [keywordsOf](const LoadedPlacer& placer,
                       py::handle number,
                       const py::tuple& missing,
                       py::handle fields,
                       const py::object& calling) {
            return placer.placeOne(number, missing, fields, keywordsOf(calling));
          },
          py::arg("number"),
          py::arg("missing") = py::tuple(),
          py::arg("fields") = py::none(),
          py::arg("calling") = py::none(),
          "One number's fields in the order asked: FIELDS for None, else the answer fields "
          "named, as place_many gives them.");
}
