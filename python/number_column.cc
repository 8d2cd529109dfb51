#include "python/number_column.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace telgeo::python {
namespace {

// Enough for any 64-bit integer's digits.
constexpr std::size_t kDigitsRoom = 24;

// The digits of a ZIP code held as an integer, which has lost the zeros it
// began with: five of them below 100000 (2134 is 02134), nine for a ZIP+4
// below 10^9.
std::size_t zipCodeWidth(std::uint64_t value) {
  constexpr std::uint64_t kFiveDigits = 100'000;
  constexpr std::uint64_t kNineDigits = 1'000'000'000;
  if (value < kFiveDigits) return 5;
  return value < kNineDigits ? 9 : 0;
}

void writeDigits(std::uint64_t value, WrittenNumbers& out, ColumnOf of) {
  char digits[kDigitsRoom];
  const auto written = std::to_chars(digits, digits + kDigitsRoom, value);
  if (of == ColumnOf::kZipCodes) {
    const auto length = static_cast<std::size_t>(written.ptr - digits);
    const std::size_t width = zipCodeWidth(value);
    if (length < width) out.text().append(width - length, '0');
  }
  out.text().append(digits, written.ptr);
}

// What a column holds, as its messages name it.
struct ColumnWords {
  std::string_view column;  // "a column of numbers"
  std::string_view one;     // "a telephone number"
  std::string_view many;    // "telephone numbers"
  std::string_view single;  // what takes a single one
};

ColumnWords wordsOf(ColumnOf of) {
  if (of == ColumnOf::kZipCodes) {
    return {
        "a column of ZIP codes", "a ZIP code", "ZIP codes", "place() takes a single postal_code"};
  }
  return {"a column of numbers",
          "a telephone number",
          "telephone numbers",
          "place() takes a single number"};
}

// Beyond 2^64 no float is an integer that a uint64_t holds, and no number of
// the plan is that long anyway.
constexpr double kLargestWhole = 18446744073709549568.0;

void writeFloat(double value, WrittenNumbers& out, ColumnOf of) {
  if (std::isfinite(value) && value >= 0 && value <= kLargestWhole && std::floor(value) == value) {
    writeDigits(static_cast<std::uint64_t>(value), out, of);
  }
}

// A code point as UTF-8; one that no character has (past U+10FFFF) as the
// replacement character, which the number rules skip like any other.
void writeCodePoint(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += "\xEF\xBF\xBD";
  }
}

// A str's UTF-8 bytes.  One with lone surrogates has none, so it is encoded
// as text decoded with surrogateescape would be, else with the surrogates
// themselves.
bool writeText(PyObject* text, WrittenNumbers& out) {
  Py_ssize_t length = 0;
  if (const char* bytes = PyUnicode_AsUTF8AndSize(text, &length)) {
    out.text().append(bytes, static_cast<std::size_t>(length));
    return true;
  }
  PyErr_Clear();
  for (const char* errors : {"surrogateescape", "surrogatepass"}) {
    if (PyObject* encoded = PyUnicode_AsEncodedString(text, "utf-8", errors)) {
      out.text().append(PyBytes_AS_STRING(encoded),
                        static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
      Py_DECREF(encoded);
      return true;
    }
    PyErr_Clear();
  }
  return false;
}

void writeInteger(PyObject* integer, WrittenNumbers& out, ColumnOf of) {
  const unsigned long long value = PyLong_AsUnsignedLongLong(integer);
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();  // negative, or longer than any number
    return;
  }
  writeDigits(value, out, of);
}

template <typename Integer>
Integer readAs(const char* element) {
  Integer value;
  std::memcpy(&value, element, sizeof value);
  return value;
}

std::int64_t readSigned(const char* element, std::size_t size) {
  switch (size) {
    case 1:
      return readAs<std::int8_t>(element);
    case 2:
      return readAs<std::int16_t>(element);
    case 4:
      return readAs<std::int32_t>(element);
    default:
      return readAs<std::int64_t>(element);
  }
}

std::uint64_t readUnsigned(const char* element, std::size_t size) {
  switch (size) {
    case 1:
      return readAs<std::uint8_t>(element);
    case 2:
      return readAs<std::uint16_t>(element);
    case 4:
      return readAs<std::uint32_t>(element);
    default:
      return readAs<std::uint64_t>(element);
  }
}

double readFloat(const char* element, std::size_t size) {
  return size == sizeof(float) ? readAs<float>(element) : readAs<double>(element);
}

}  // namespace

NumberColumn::NumberColumn(py::handle numbers, py::tuple missing, ColumnOf of)
    : missing_(std::move(missing)), of_(of) {
  const ColumnWords words = wordsOf(of);
  if (PyUnicode_Check(numbers.ptr()) || PyBytes_Check(numbers.ptr()) ||
      PyByteArray_Check(numbers.ptr())) {
    throw py::type_error(std::string(words.column) + " is a list, an iterable or an array, not " +
                         typeWithArticle(numbers) + "; " + std::string(words.single));
  }
  if (!py::isinstance<py::array>(numbers)) {
    // A list or tuple as it is; any other iterable read into a list.
    held_ = py::reinterpret_steal<py::object>(
        PySequence_Fast(numbers.ptr(), "not an iterable of numbers"));
    if (!held_) throw py::error_already_set();
    kind_ = Kind::kObjects;
    size_ = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(held_.ptr()));
    return;
  }
  auto array = py::reinterpret_borrow<py::array>(numbers);
  if (array.ndim() != 1) {
    throw py::value_error("an array of numbers must have one dimension, not " +
                          std::to_string(array.ndim()));
  }
  if (!array.dtype().attr("isnative").cast<bool>()) {
    // Bytes in the other order are put in this machine's, once.
    array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
  }
  const char kind = array.dtype().kind();
  itemSize_ = static_cast<std::size_t>(array.itemsize());
  switch (kind) {
    case 'O':
      kind_ = Kind::kObjectArray;
      break;
    case 'U':
      kind_ = Kind::kUnicode;
      break;
    case 'S':
      kind_ = Kind::kBytes;
      break;
    case 'i':
      kind_ = Kind::kSigned;
      break;
    case 'u':
      kind_ = Kind::kUnsigned;
      break;
    case 'f':
      if (itemSize_ == sizeof(float) || itemSize_ == sizeof(double)) {
        kind_ = Kind::kFloat;
        break;
      }
      [[fallthrough]];
    default:
      throw py::type_error("an array of " + py::str(array.dtype()).cast<std::string>() +
                           " holds no " + std::string(words.many) +
                           ": give strings, integers or floats");
  }
  held_ = array;
  size_ = static_cast<std::size_t>(array.shape(0));
  data_ = static_cast<const char*>(array.data());
  stride_ = array.strides(0);
}

std::string typeWithArticle(py::handle object) {
  const py::handle type(reinterpret_cast<PyObject*>(Py_TYPE(object.ptr())));
  const std::string qualifiedName = py::str(type.attr("__qualname__"));
  std::string name = qualifiedName;
  // The builtins' names alone, as Python code writes them; any other type's
  // with its module, since a bare class name may be anyone's.
  const py::object module = py::getattr(type, "__module__", py::none());
  if (py::isinstance<py::str>(module) && module.cast<std::string>() != "builtins") {
    std::string path = module.cast<std::string>();
    // By the name its package gives it at the top, when it does, as people
    // write it: pandas.Timestamp rather than the private module it is in.
    const std::string package = path.substr(0, path.find('.'));
    const py::str packageName(package);
    const auto loaded = py::reinterpret_steal<py::object>(PyImport_GetModule(packageName.ptr()));
    if (!loaded) PyErr_Clear();
    if (loaded && py::getattr(loaded, qualifiedName.c_str(), py::none()).is(type)) path = package;
    name = path + "." + qualifiedName;
  }
  constexpr std::string_view kVowels = "aeiouAEIOU";
  const bool vowel = !name.empty() && kVowels.find(name[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + name;
}

bool writeNumberObject(py::handle number, const py::tuple& missing, WrittenNumbers& out,
                       ColumnOf of) {
  PyObject* const object = number.ptr();
  bool written = true;
  if (PyUnicode_Check(object)) {
    written = writeText(object, out);
  } else if (PyBytes_Check(object)) {
    out.text().append(PyBytes_AS_STRING(object),
                      static_cast<std::size_t>(PyBytes_GET_SIZE(object)));
  } else if (PyLong_Check(object)) {
    writeInteger(object, out, of);
  } else if (PyFloat_Check(object)) {
    writeFloat(PyFloat_AS_DOUBLE(object), out, of);
  } else if (object == Py_None) {
  } else if (PyByteArray_Check(object)) {
    out.text().append(PyByteArray_AS_STRING(object),
                      static_cast<std::size_t>(PyByteArray_GET_SIZE(object)));
  } else if (PyIndex_Check(object)) {
    // NumPy's integer scalars, among others.  An object whose __index__
    // refuses it (a NumPy array of several values) is no number.
    const py::object integer = py::reinterpret_steal<py::object>(PyNumber_Index(object));
    if (integer) {
      writeInteger(integer.ptr(), out, of);
    } else if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      written = false;
    } else {
      throw py::error_already_set();
    }
  } else {
    written = false;
    for (const py::handle standIn : missing) written = written || standIn.ptr() == object;
  }
  if (written) out.endNumber();
  return written;
}

template <typename Write>
void NumberColumn::forEachElement(std::size_t first, std::size_t count, Write write) const {
  const char* element = data_ + static_cast<std::ptrdiff_t>(first) * stride_;
  for (std::size_t i = 0; i < count; ++i, element += stride_) write(element);
}

void NumberColumn::write(std::size_t first, std::size_t count, WrittenNumbers& out) const {
  const auto writeOrRaise = [&](std::size_t at, PyObject* object) {
    if (!writeNumberObject(object, missing_, out, of_)) {
      throw py::type_error("element " + std::to_string(at) + " is " + typeWithArticle(object) +
                           ", not " + std::string(wordsOf(of_).one) +
                           " (str, bytes, int or float)");
    }
  };
  switch (kind_) {
    case Kind::kObjects: {
      if (static_cast<std::size_t>(PySequence_Fast_GET_SIZE(held_.ptr())) != size_) {
        throw std::runtime_error("the list of numbers changed size while it was being placed");
      }
      PyObject** const items = PySequence_Fast_ITEMS(held_.ptr());
      for (std::size_t at = first; at < first + count; ++at) writeOrRaise(at, items[at]);
      break;
    }
    case Kind::kObjectArray: {
      std::size_t at = first;
      forEachElement(first, count, [&](const char* element) {
        writeOrRaise(at++, readAs<PyObject*>(element));
      });
      break;
    }
    case Kind::kUnicode:
      forEachElement(first, count, [&](const char* element) {
        // NULs pad a string to the array's width, so the first one ends it.
        for (std::size_t at = 0; at + 4 <= itemSize_; at += 4) {
          const auto c = readAs<std::uint32_t>(element + at);
          if (c == 0) break;
          writeCodePoint(c, out.text());
        }
        out.endNumber();
      });
      break;
    case Kind::kBytes:
      forEachElement(first, count, [&](const char* element) {
        out.text().append(element, strnlen(element, itemSize_));
        out.endNumber();
      });
      break;
    case Kind::kSigned:
      forEachElement(first, count, [&](const char* element) {
        const std::int64_t value = readSigned(element, itemSize_);
        if (value >= 0) writeDigits(static_cast<std::uint64_t>(value), out, of_);
        out.endNumber();
      });
      break;
    case Kind::kUnsigned:
      forEachElement(first, count, [&](const char* element) {
        writeDigits(readUnsigned(element, itemSize_), out, of_);
        out.endNumber();
      });
      break;
    case Kind::kFloat:
      forEachElement(first, count, [&](const char* element) {
        writeFloat(readFloat(element, itemSize_), out, of_);
        out.endNumber();
      });
      break;
  }
}

}  // namespace telgeo::python
