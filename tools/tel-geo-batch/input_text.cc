#include "tools/tel-geo-batch/input_text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "tools/placing/failure.h"

namespace telgeo::placing {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::size_t kCodeUnitSize = 2;

struct ByteOrderMark {
  std::string_view bytes;
  InputEncoding encoding;
};

constexpr std::array<ByteOrderMark, 3> kByteOrderMarks{{
    {"\xEF\xBB\xBF", InputEncoding::kUtf8},
    {"\xFF\xFE", InputEncoding::kUtf16Le},
    {"\xFE\xFF", InputEncoding::kUtf16Be},
}};

constexpr ByteOrderMark kNoMark{"", InputEncoding::kUtf8};

// The mark `start` begins with (kNoMark for none), or nothing while `start`
// is no more than the first bytes of one.  No mark begins another, so the
// first that fits is the one.
std::optional<ByteOrderMark> markAtStart(std::string_view start) {
  for (const ByteOrderMark& mark : kByteOrderMarks) {
    if (start.starts_with(mark.bytes)) return mark;
    if (mark.bytes.starts_with(start)) return std::nullopt;
  }
  return kNoMark;
}

// The most UTF-8 that `size` bytes of UTF-16 make: a code unit of two bytes
// makes up to three (U+FFFD among them), a surrogate pair's four make four.
constexpr std::size_t utf8Bound(std::size_t size) { return size / kCodeUnitSize * 3; }

}  // namespace

InputText::~InputText() {
  for (void* opened : {fromLittleEndian_, fromBigEndian_}) {
    if (opened != nullptr) iconv_close(static_cast<iconv_t>(opened));
  }
}

void InputText::startFile() {
  atStart_ = true;
  encoding_ = InputEncoding::kUtf8;
  notUtf16CodeUnits_ = 0;
  held_.clear();
}

std::string_view InputText::take(std::string_view bytes) {
  if (atStart_) {
    std::optional<ByteOrderMark> mark;
    if (held_.empty()) {
      mark = markAtStart(bytes);
      if (!mark) {
        held_.assign(bytes);
        return {};
      }
      bytes.remove_prefix(mark->bytes.size());
    } else {
      // A byte at a time, so that the mark ends among the held bytes.
      while (!mark && !bytes.empty()) {
        held_ += bytes.front();
        bytes.remove_prefix(1);
        mark = markAtStart(held_);
      }
      if (!mark) return {};
      held_.erase(0, mark->bytes.size());
    }
    atStart_ = false;
    encoding_ = mark->encoding;
    if (!held_.empty()) {
      // No mark after all: the bytes held for one are the file's first text.
      text_.assign(held_);
      text_.append(bytes);
      held_.clear();
      return text_;
    }
  }
  if (encoding_ == InputEncoding::kUtf8) return bytes;

  text_.clear();
  // Room for the whole piece's text at once, made anew at just that size
  // when it must grow (not twice the last, as a string grows): it is then the
  // largest piece's, however many pieces the file has.
  const std::size_t room =
      utf8Bound(held_.size() + bytes.size()) + 2 * kReplacementCharacter.size();
  if (room > text_.capacity()) {
    std::string larger;
    larger.reserve(room);
    text_.swap(larger);
  }
  // A code unit or pair cut by the last read is completed from this one a
  // byte at a time: at most a pair's four bytes, so held_ stays that small.
  while (!held_.empty() && !bytes.empty()) {
    held_ += bytes.front();
    bytes.remove_prefix(1);
    std::string_view unit = held_;
    convert(unit);
    held_.erase(0, held_.size() - unit.size());
  }
  convert(bytes);
  held_.append(bytes);
  return text_;
}

std::string_view InputText::finish() {
  text_.clear();
  if (atStart_) {
    // Too short to be a mark: its bytes are all the file's text.
    atStart_ = false;
    text_.assign(held_);
  } else if (encoding_ != InputEncoding::kUtf8 && !held_.empty()) {
    // A high surrogate whose pair never came, an odd last byte, or both.
    const std::size_t unfinished = (held_.size() + 1) / kCodeUnitSize;
    notUtf16CodeUnits_ += unfinished;
    for (std::size_t i = 0; i < unfinished; ++i) text_ += kReplacementCharacter;
  }
  held_.clear();
  return text_;
}

void InputText::convert(std::string_view& bytes) {
  const auto converter = static_cast<iconv_t>(openConverter());
  while (!bytes.empty()) {
    const std::size_t written = text_.size();
    text_.resize(written + utf8Bound(bytes.size()) + kReplacementCharacter.size());
    // iconv's input is not const, but it only reads it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* out = text_.data() + written;
    std::size_t outLeft = text_.size() - written;
    const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    const int error = errno;
    text_.resize(text_.size() - outLeft);
    bytes.remove_prefix(bytes.size() - inLeft);
    if (converted != static_cast<std::size_t>(-1)) return;
    switch (error) {
      case EILSEQ:
        // A surrogate without its other half: that code unit alone is lost,
        // and the next is read as it is.
        text_ += kReplacementCharacter;
        ++notUtf16CodeUnits_;
        bytes.remove_prefix(std::min(kCodeUnitSize, bytes.size()));
        break;
      case EINVAL:
        return;  // cut short by the piece's end: the rest waits for the next
      case E2BIG:
        break;  // the bound above is the most there can be; room is made again
      default:
        fail(describeSystemError("reading UTF-16 text", error));
    }
  }
}

void* InputText::openConverter() {
  const bool littleEndian = encoding_ == InputEncoding::kUtf16Le;
  void*& opened = littleEndian ? fromLittleEndian_ : fromBigEndian_;
  if (opened == nullptr) {
    const iconv_t converter = iconv_open("UTF-8", littleEndian ? "UTF-16LE" : "UTF-16BE");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
      fail(describeSystemError("reading UTF-16 text", errno));
    }
    opened = converter;
  }
  return opened;
}

}  // namespace telgeo::placing
