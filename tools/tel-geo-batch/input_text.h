// The text of tel-geo-batch's input files as UTF-8, whatever they were saved
// as, read in pieces of any size (a pipe may give a byte at a time).
//
// A byte order mark at a file's start decides it:
//   - EF BB BF (UTF-8, as some editors save) is dropped.
//   - FF FE or FE FF makes the file UTF-16, little- or big-endian, as a
//     spreadsheet's "Unicode Text" export is.  It is converted by iconv(3) a
//     piece at a time: only a code unit or surrogate pair cut by a read is
//     held over, so a file of any size takes no more memory than one piece's
//     text.  A code unit that is not UTF-16 (a surrogate without its other
//     half, or a lone byte at the end) is read as U+FFFD and counted, so that
//     the file can be reported and its other numbers still placed.
//   - Without a mark the bytes are the text as they are (UTF-8 or ASCII),
//     handed on without a copy: this is the way nearly every file goes.
// Bytes that look like a mark anywhere but at the start are text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telgeo::placing {

enum class InputEncoding : std::uint8_t {
  kUtf8,  // with or without a mark, or not yet known
  kUtf16Le,
  kUtf16Be,
};

class InputText {
 public:
  InputText() = default;
  ~InputText();
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;

  // The next bytes are a new file's first; what the last file left is gone.
  // A new InputText is at the start of a file already.
  void startFile();

  // The UTF-8 text that `bytes` completes, valid until the next call.  It
  // may be empty while a mark or a cut code unit is still coming.  Without
  // a mark it is (the rest of) `bytes` itself.
  std::string_view take(std::string_view bytes);

  // Ends the file: the text of what is still held (the bytes of a mark that
  // never came whole, or a cut code unit as U+FFFD), valid until the next
  // call.  The file's encoding and count stay readable until startFile().
  std::string_view finish();

  InputEncoding encoding() const { return encoding_; }

  // The code units of this file that are not UTF-16, each read as U+FFFD.
  std::uint64_t notUtf16CodeUnits() const { return notUtf16CodeUnits_; }

  // The bytes held over from one piece to the next: never more than a mark
  // or a surrogate pair less one.
  std::size_t heldBytes() const { return held_.size(); }
  // What the text of a converted piece is kept in: it grows to the largest
  // piece's text and no further.
  std::size_t textCapacity() const { return text_.capacity(); }

 private:
  // Reads what it can of `bytes` into text_; the rest is a code unit or
  // pair that needs bytes still to come.
  void convert(std::string_view& bytes);
  // The iconv_t for this file's byte order.
  void* openConverter();

  bool atStart_ = true;
  InputEncoding encoding_ = InputEncoding::kUtf8;
  std::uint64_t notUtf16CodeUnits_ = 0;
  std::string held_;
  std::string text_;
  // iconv_t for each byte order, opened the first time a file needs it.
  void* fromLittleEndian_ = nullptr;
  void* fromBigEndian_ = nullptr;
};

}  // namespace telgeo::placing
