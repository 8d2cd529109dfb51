// telgeo._telgeo: the compiled half of the Python package telgeo, over the
// libraries that tel-geo-batch places with and names its fields by.  It
// loads a table of answers and places columns of numbers into NumPy arrays;
// the package's Python half (telgeo/__init__.py, telgeo/pandas.py) gives
// them their public face.  Placing runs without the GIL, a slice of the
// column at a time, so that other threads run meanwhile and a column of any
// length needs little memory beyond its answers.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/number_column.h"
#include "tools/answers/answer_rows.h"
#include "tools/answers/field.h"
#include "tools/placing/failure.h"
#include "tools/placing/placer.h"
#include "tools/placing/written_number.h"
#include "tools/tables/answer_table.h"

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
  for (const Field field : read) {
    if (sourceOf(field) == FieldSource::kInstant) {
      throw py::value_error(std::string(nameOf(field)) +
                            " is given by tel-geo-batch; the module does not give it yet");
    }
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
  std::size_t first = 0;  // in the column
  std::size_t count = 0;
  WrittenNumbers written;
  std::vector<placing::NumberReading> readings = std::vector<placing::NumberReading>(kSlice);
  std::vector<std::uint32_t> answers = std::vector<std::uint32_t>(kSlice);
  // The texts of the fields asked that the number decides, field by field,
  // number by number, each in a room of its own.
  std::vector<Field> numberFields;
  std::vector<placing::NumberText> numberTexts;
  std::vector<std::uint8_t> numberTextLengths;

  explicit Slice(std::vector<Field> fields)
      : numberFields(std::move(fields)),
        numberTexts(numberFields.size() * kSlice),
        numberTextLengths(numberFields.size() * kSlice) {}

  std::string_view numberText(std::size_t field, std::size_t i) const {
    const std::size_t at = field * kSlice + i;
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

class LoadedPlacer {
 public:
  explicit LoadedPlacer(const std::string& tablePath) : placer_(load(tablePath)) {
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

  // {field: object array} for the answer fields asked (readAnswerFields).
  // Each text of a field the answer decides is its one shared str; a field
  // the number decides is one str per number, "" where it has none.
  py::dict placeMany(py::handle numbers, py::handle fields, py::tuple missing) const {
    const std::vector<Field> asked = readAnswerFields(fields);
    const NumberColumn column(numbers, std::move(missing));
    std::vector<std::pair<Field, py::array>> out;
    for (const Field field : asked) out.emplace_back(field, objectArray(column.size()));
    const py::str none("");
    const std::vector<Field> numberFields = decidedByNumber(asked);
    placeColumn(column, numberFields, [&](const Slice& slice) {
      for (auto& [field, array] : out) {
        PyObject** const slots = objectSlots(array);
        if (sourceOf(field) == FieldSource::kNumber) {
          const auto at = std::ranges::find(numberFields, field) - numberFields.begin();
          fillNumberTexts(slice, static_cast<std::size_t>(at), slots, none.ptr());
          continue;
        }
        const std::vector<py::str>& texts = texts_[static_cast<std::size_t>(field)];
        for (std::size_t i = 0; i < slice.count; ++i) {
          PyObject* const text = texts[slice.answers[i]].ptr();
          Py_INCREF(text);
          slots[slice.first + i] = text;
        }
      }
    });
    py::dict placed;
    for (auto& [field, array] : out) placed[textObject(nameOf(field))] = std::move(array);
    return placed;
  }

  // (answer numbers as an array of NumPy's index type, intp, {field:
  // object array} for the fields asked that the number decides): for
  // callers that turn answers into something else, such as categorical
  // codes: NumPy takes by intp indices without first converting them.
  // `none` stands where a number has no text (pandas wants its missing
  // value there, not "").
  py::tuple placeAnswers(py::handle numbers, py::handle fields, py::tuple missing,
                         py::object none) const {
    const std::vector<Field> numberFields = decidedByNumber(readAnswerFields(fields));
    const NumberColumn column(numbers, std::move(missing));
    py::array_t<py::ssize_t> answers(static_cast<py::ssize_t>(column.size()));
    py::ssize_t* const answerSlots = answers.mutable_data();
    std::vector<py::array> texts;
    for (std::size_t i = 0; i < numberFields.size(); ++i) {
      texts.push_back(objectArray(column.size()));
    }
    placeColumn(column, numberFields, [&](const Slice& slice) {
      std::copy_n(slice.answers.begin(), slice.count, answerSlots + slice.first);
      for (std::size_t i = 0; i < numberFields.size(); ++i) {
        fillNumberTexts(slice, i, objectSlots(texts[i]), none.ptr());
      }
    });
    py::dict textsByName;
    for (std::size_t i = 0; i < numberFields.size(); ++i) {
      textsByName[textObject(nameOf(numberFields[i]))] = std::move(texts[i]);
    }
    return py::make_tuple(std::move(answers), std::move(textsByName));
  }

  // One number's default fields, in the order of FIELDS: the number as
  // given, then its texts ("" where it has none).
  py::tuple placeOne(py::handle number, const py::tuple& missing) const {
    static const std::vector<Field> defaultFields = placing::allFields();
    WrittenNumbers written;
    if (!writeNumberObject(number, missing, written)) {
      throw py::type_error(typeWithArticle(number) +
                           " is not a telephone number (str, bytes, int or float)");
    }
    const Placement placed = placer_.place(written[0]);
    py::tuple fields(defaultFields.size());
    placing::NumberText room;
    for (std::size_t i = 0; i < defaultFields.size(); ++i) {
      const Field field = defaultFields[i];
      if (field == Field::kNumber) {
        fields[i] = number;
      } else if (sourceOf(field) == FieldSource::kNumber) {
        fields[i] = textObject(placing::textOf(written[0], placed.number, field, room));
      } else {
        fields[i] = texts_[static_cast<std::size_t>(field)][placed.answer];
      }
    }
    return fields;
  }

 private:
  static placing::Placer load(const std::string& tablePath) {
    const py::gil_scoped_release released;
    return placing::loadPlacer(tablePath);
  }

  // Places the column a slice at a time and hands each slice to `take`,
  // with the GIL held.  The GIL is released while the numbers are placed,
  // and while they are read when they are not Python objects.
  template <typename Take>
  void placeColumn(const NumberColumn& column, std::vector<Field> numberFields, Take take) const {
    Slice slice(std::move(numberFields));
    for (slice.first = 0; slice.first < column.size(); slice.first += kSlice) {
      slice.count = std::min(kSlice, column.size() - slice.first);
      slice.written.clear();
      if (column.readsObjects()) column.write(slice.first, slice.count, slice.written);
      {
        const py::gil_scoped_release released;
        if (!column.readsObjects()) column.write(slice.first, slice.count, slice.written);
        placeSlice(slice);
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
        const std::size_t at = f * kSlice + i;
        const std::string_view text = placing::textOf(
            slice.written[i], slice.readings[i], slice.numberFields[f], slice.numberTexts[at]);
        // At the start of its room (the number as written, the one text made
        // elsewhere, is no answer field), so its length finds it again.
        slice.numberTextLengths[at] = static_cast<std::uint8_t>(text.size());
      }
    }
  }

  placing::Placer placer_;
  // For each field an answer decides, its text by answer number.
  std::array<std::vector<py::str>, kFields.size()> texts_;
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
      const std::string_view message = failure.what();
      const auto text = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
          message.data(), static_cast<py::ssize_t>(message.size()), "surrogateescape"));
      if (text) PyErr_SetObject(dataError.ptr(), text.ptr());
    }
  });

  py::class_<LoadedPlacer>(module, "Placer")
      .def(py::init<const std::string&>(),
           py::arg("table_path"),
           "Reads and checks the table of answers at table_path; DataError when it cannot.")
      .def("answer_texts",
           &LoadedPlacer::answerTexts,
           "{field: [text of answer 0, answer 1, ...]} for the fields an answer decides.")
      .def("place_many",
           &LoadedPlacer::placeMany,
           py::arg("numbers"),
           py::arg("fields"),
           py::arg("missing") = py::tuple(),
           "{field: object array} for the answer fields asked (read_answer_fields).")
      .def("place_answers",
           &LoadedPlacer::placeAnswers,
           py::arg("numbers"),
           py::arg("fields"),
           py::arg("missing") = py::tuple(),
           py::arg("none") = py::str(""),
           "(answer numbers as an intp array, {field: object array} for the fields asked that "
           "the number decides); none where a number has no text.")
      .def("place_one",
           &LoadedPlacer::placeOne,
           py::arg("number"),
           py::arg("missing") = py::tuple(),
           "One number's default fields, in the order of FIELDS.");
}
