// A column of telephone numbers as Python holds it, turned into the text
// that the placing library reads, a slice at a time.  The column is a list,
// a tuple or any other iterable, or a NumPy array.  Its numbers are written
// as tel-geo-batch would read them from a file:
//   str               its UTF-8 bytes (a lone surrogate as the byte it
//                     escapes, so text read with errors="surrogateescape"
//                     gives back the file's bytes)
//   bytes, bytearray  as they are
//   int               its decimal digits; a negative one is no number
//   float             the integer it holds (2125550100.0 as 2125550100);
//                     NaN, an infinity or a fraction is no number
//   None, `missing`   no number
// and "no number" is the empty text, which reads as invalid.  A NumPy array
// of strings (str_ or bytes_) or of integers or floats is read from its own
// buffer, with no Python object made per element and without the GIL; an
// array of objects is read element by element, as a list is.
//
// A column of US ZIP codes, whose zones stand for the numbers', is read the
// same way, but that an integer is written with the zeros that the ZIP code
// began with: 2134 (as pandas reads the column of a CSV) is 02134.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telgeo::python {

// Numbers written end to end, as one slice of a column.
class WrittenNumbers {
 public:
  void clear() {
    text_.clear();
    ends_.clear();
  }
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t at) const {
    const std::size_t start = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(text_).substr(start, ends_[at] - start);
  }

  // The number being written goes on the end of text(); endNumber() closes it.
  std::string& text() { return text_; }
  void endNumber() { ends_.push_back(text_.size()); }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

// What a column holds: telephone numbers, or ZIP codes.
enum class ColumnOf : std::uint8_t { kNumbers, kZipCodes };

class NumberColumn {
 public:
  // Holds on to `numbers` (an iterable is read into a list first).  Raises
  // TypeError for a str or bytes given as the whole column, for an array of
  // a kind that holds no numbers (bool, dates, ...), and ValueError for an
  // array that is not one-dimensional.  `missing` holds objects that stand
  // for no number, such as pandas.NA, compared by identity.
  NumberColumn(pybind11::handle numbers, pybind11::tuple missing, ColumnOf of = ColumnOf::kNumbers);

  std::size_t size() const { return size_; }

  // Whether write() reads Python objects, and so must be called with the GIL.
  bool readsObjects() const { return kind_ == Kind::kObjects || kind_ == Kind::kObjectArray; }

  // Writes the numbers from `first` to `first + count` to the end of `out`.
  // An element that is no kind of number raises TypeError, naming its index;
  // a list that changed size since the column was made raises RuntimeError.
  void write(std::size_t first, std::size_t count, WrittenNumbers& out) const;

 private:
  enum class Kind {
    kObjects,      // a list or tuple
    kObjectArray,  // a NumPy array of objects
    kUnicode,      // NumPy str_: UCS-4, padded with NULs
    kBytes,        // NumPy bytes_: padded with NULs
    kSigned,
    kUnsigned,
    kFloat,
  };

  template <typename Write>
  void forEachElement(std::size_t first, std::size_t count, Write write) const;

  pybind11::object held_;  // the list, tuple or array read
  pybind11::tuple missing_;
  ColumnOf of_;
  Kind kind_ = Kind::kObjects;
  std::size_t size_ = 0;
  const char* data_ = nullptr;  // an array's first element
  std::ptrdiff_t stride_ = 0;   // bytes from one element to the next
  std::size_t itemSize_ = 0;
};

// One Python object, written to the end of `out` as an element of a column
// is; false when it is no kind of number (and nothing is written).
bool writeNumberObject(pybind11::handle number, const pybind11::tuple& missing, WrittenNumbers& out,
                       ColumnOf of = ColumnOf::kNumbers);

// The type of `object` as Python code would name it, after "a" or "an": "a
// dict", "an object", "a decimal.Decimal", "a pandas.Timestamp".  For
// messages that say what was given instead of a number.
std::string typeWithArticle(pybind11::handle object);

}  // namespace telgeo::python
