// telgeo._telgeo: the compiled half of the Python package telgeo, over the
// placing library that tel-geo-batch places with.  It loads a table of
// answers and places columns of numbers into NumPy arrays; the package's
// Python half (telgeo/__init__.py, telgeo/pandas.py) gives them their
// public face.  Placing runs without the GIL, a slice of the column at a
// time, so that other threads run meanwhile and a column of any length
// needs little memory beyond its answers.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/number_column.h"
#include "tools/placing/answer_field.h"
#include "tools/placing/failure.h"
#include "tools/placing/placer.h"
#include "tools/placing/written_number.h"
#include "tools/tables/answer_table.h"

namespace py = pybind11;

namespace telgeo::python {
namespace {

using tools::Field;
using tools::kE164Length;
using tools::kFieldNames;
using tools::Placement;

// Numbers placed between two takings of the GIL: enough that taking it
// costs nothing, few enough that a slice's text stays in the cache.
constexpr std::size_t kSlice = 1 << 14;

py::str textObject(std::string_view text) { return py::str(text.data(), text.size()); }

Field fieldNamed(const std::string& name) {
  const auto known = std::ranges::find(kFieldNames, name);
  if (known == kFieldNames.end()) throw py::value_error("no field " + name);
  return static_cast<Field>(known - kFieldNames.begin());
}

// An array of `size` objects, each slot empty (NULL) until it is filled.
py::array objectArray(std::size_t size) { return py::array(py::dtype("O"), static_cast<py::ssize_t>(size)); }

PyObject** objectSlots(py::array& array) { return static_cast<PyObject**>(array.mutable_data()); }

// A slice of a column: its numbers as text, and what placing them gave.
struct Slice {
  std::size_t first = 0;  // in the column
  std::size_t count = 0;
  WrittenNumbers written;
  std::vector<tools::NumberReading> readings = std::vector<tools::NumberReading>(kSlice);
  std::vector<std::uint32_t> answers = std::vector<std::uint32_t>(kSlice);
  std::vector<std::uint8_t> whole = std::vector<std::uint8_t>(kSlice);  // has an E.164 form
  std::vector<char> e164Text = std::vector<char>(kSlice * kE164Length);  // where whole
};

// Fills slots [slice.first, ...) with the slice's E.164 forms, or `noE164`
// for the numbers that are not whole.
void fillE164(const Slice& slice, PyObject** slots, PyObject* noE164) {
  for (std::size_t i = 0; i < slice.count; ++i) {
    PyObject* text = noE164;
    if (slice.whole[i]) {
      text = PyUnicode_New(kE164Length, 127);
      if (text == nullptr) throw py::error_already_set();
      std::copy_n(slice.e164Text.data() + i * kE164Length, kE164Length,
                  static_cast<char*>(PyUnicode_DATA(text)));
    } else {
      Py_INCREF(text);
    }
    slots[slice.first + i] = text;
  }
}

class LoadedPlacer {
 public:
  explicit LoadedPlacer(const std::string& tablePath) : placer_(load(tablePath)) {
    // One str for each distinct text, shared by every answer and field
    // that has it.
    std::unordered_map<std::string_view, py::str> shared;
    for (std::size_t f = 0; f < kFieldNames.size(); ++f) {
      const auto field = static_cast<Field>(f);
      if (field == Field::kNumber || field == Field::kE164) continue;
      for (const tools::Answer& answer : placer_.answers()) {
        const std::string_view text = tools::textOf(answer, field);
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
    for (std::size_t f = 0; f < kFieldNames.size(); ++f) {
      if (texts_[f].empty()) continue;
      py::list column;
      for (const py::str& text : texts_[f]) column.append(text);
      texts[textObject(kFieldNames[f])] = column;
    }
    return texts;
  }

  // {field: object array} for the fields named, which must not include the
  // number.  Each text of an answer's field is its one shared str.
  py::dict placeMany(py::handle numbers, const std::vector<std::string>& fieldNames,
                     py::tuple missing) const {
    const NumberColumn column(numbers, std::move(missing));
    std::vector<std::pair<Field, py::array>> out;
    bool withE164 = false;
    for (const std::string& name : fieldNames) {
      const Field field = fieldNamed(name);
      if (field == Field::kNumber) throw py::value_error("the number is not an answer field");
      withE164 = withE164 || field == Field::kE164;
      out.emplace_back(field, objectArray(column.size()));
    }
    const py::str noE164("");
    placeColumn(column, withE164, [&](const Slice& slice) {
      for (auto& [field, array] : out) {
        PyObject** const slots = objectSlots(array);
        if (field == Field::kE164) {
          fillE164(slice, slots, noE164.ptr());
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

  // (answer numbers as a uint32 array, E.164 forms as an object array or
  // None): for callers that turn answers into something else, such as
  // categorical codes.  `noE164` stands where a number is not whole (pandas
  // wants its missing value there, not "").
  py::tuple placeAnswers(py::handle numbers, bool withE164, py::tuple missing,
                         py::object noE164) const {
    const NumberColumn column(numbers, std::move(missing));
    py::array_t<std::uint32_t> answers(static_cast<py::ssize_t>(column.size()));
    std::uint32_t* const answerSlots = answers.mutable_data();
    py::object e164 = py::none();
    PyObject** e164Slots = nullptr;
    if (withE164) {
      py::array array = objectArray(column.size());
      e164Slots = objectSlots(array);
      e164 = std::move(array);
    }
    placeColumn(column, withE164, [&](const Slice& slice) {
      std::copy_n(slice.answers.begin(), slice.count, answerSlots + slice.first);
      if (withE164) fillE164(slice, e164Slots, noE164.ptr());
    });
    return py::make_tuple(std::move(answers), std::move(e164));
  }

  // One number's answer number and E.164 form ("" when it is not whole).
  std::pair<std::uint32_t, py::str> placeOne(py::handle number, const py::tuple& missing) const {
    WrittenNumbers written;
    if (!writeNumberObject(number, missing, written)) {
      throw py::type_error(typeWithArticle(number) +
                           " is not a telephone number (str, bytes, int or float)");
    }
    const Placement placed = placer_.place(written[0]);
    if (!placed.number.whole()) return {placed.answer, py::str("")};
    std::array<char, kE164Length> e164;
    tools::writeE164(placed.number, e164);
    return {placed.answer, py::str(e164.data(), e164.size())};
  }

 private:
  static tools::Placer load(const std::string& tablePath) {
    const py::gil_scoped_release released;
    return tools::loadPlacer(tablePath);
  }

  // Places the column a slice at a time and hands each slice to `take`,
  // with the GIL held.  The GIL is released while the numbers are placed,
  // and while they are read when they are not Python objects.
  template <typename Take>
  void placeColumn(const NumberColumn& column, bool withE164, Take take) const {
    Slice slice;
    for (slice.first = 0; slice.first < column.size(); slice.first += kSlice) {
      slice.count = std::min(kSlice, column.size() - slice.first);
      slice.written.clear();
      if (column.readsObjects()) column.write(slice.first, slice.count, slice.written);
      {
        const py::gil_scoped_release released;
        if (!column.readsObjects()) column.write(slice.first, slice.count, slice.written);
        placeSlice(slice, withE164);
      }
      take(slice);
    }
  }

  // Reads the slice's numbers first and looks them up after, so that the
  // lookups, each likely a cache miss, do not wait on one another.
  void placeSlice(Slice& slice, bool withE164) const {
    for (std::size_t i = 0; i < slice.count; ++i) {
      slice.readings[i] = tools::readWrittenNumber(slice.written[i]);
    }
    for (std::size_t i = 0; i < slice.count; ++i) {
      slice.answers[i] = placer_.place(slice.readings[i]).answer;
    }
    if (!withE164) return;
    for (std::size_t i = 0; i < slice.count; ++i) {
      const tools::NumberReading& number = slice.readings[i];
      slice.whole[i] = number.whole();
      if (slice.whole[i]) {
        tools::writeE164(number, std::span<char, kE164Length>(slice.e164Text.data() + i * kE164Length,
                                                              kE164Length));
      }
    }
  }

  tools::Placer placer_;
  // For each field an answer decides, its text by answer number.
  std::array<std::vector<py::str>, kFieldNames.size()> texts_;
};

}  // namespace
}  // namespace telgeo::python

PYBIND11_MODULE(_telgeo, module) {
  using telgeo::python::LoadedPlacer;
  module.doc() =
      "The compiled half of telgeo: a table of answers loaded, and columns of numbers placed.  "
      "Use the package telgeo itself.";

  py::tuple fields(telgeo::tools::kFieldNames.size());
  for (std::size_t f = 0; f < telgeo::tools::kFieldNames.size(); ++f) {
    fields[f] = telgeo::python::textObject(telgeo::tools::kFieldNames[f]);
  }
  module.attr("FIELDS") = fields;
  module.attr("ANSWER_TABLE_NAME") = telgeo::python::textObject(telgeo::tools::kAnswerTableName);
  module.def("type_with_article", &telgeo::python::typeWithArticle, py::arg("object"),
             "The type of object as Python code names it, after \"a\" or \"an\": \"a dict\".");

  // The message is tel-geo-batch's, one problem a line.  The paths in it are
  // the file system's bytes, which need not be UTF-8: they are decoded as
  // os.fsdecode decodes a name, so that the message still shows them.
  static py::exception<telgeo::tools::Failure> dataError(module, "DataError", PyExc_RuntimeError);
  py::register_local_exception_translator([](std::exception_ptr thrown) {
    if (!thrown) return;
    try {
      std::rethrow_exception(thrown);
    } catch (const telgeo::tools::Failure& failure) {
      const std::string_view message = failure.what();
      const auto text = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
          message.data(), static_cast<py::ssize_t>(message.size()), "surrogateescape"));
      if (text) PyErr_SetObject(dataError.ptr(), text.ptr());
    }
  });

  py::class_<LoadedPlacer>(module, "Placer")
      .def(py::init<const std::string&>(), py::arg("table_path"),
           "Reads and checks the table of answers at table_path; DataError when it cannot.")
      .def("answer_texts", &LoadedPlacer::answerTexts,
           "{field: [text of answer 0, answer 1, ...]} for the fields an answer decides.")
      .def("place_many", &LoadedPlacer::placeMany, py::arg("numbers"), py::arg("fields"),
           py::arg("missing") = py::tuple(), "{field: object array} for the fields named.")
      .def("place_answers", &LoadedPlacer::placeAnswers, py::arg("numbers"), py::arg("e164"),
           py::arg("missing") = py::tuple(), py::arg("no_e164") = py::str(""),
           "(answer numbers as a uint32 array, E.164 forms as an object array or None); "
           "no_e164 where a number is not whole.")
      .def("place_one", &LoadedPlacer::placeOne, py::arg("number"), py::arg("missing") = py::tuple(),
           "(answer number, E.164 form) of one number.");
}
