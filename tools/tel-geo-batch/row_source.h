// A form of tel-geo-batch's input: what it makes of a file's text, one row
// of output for each line or record, in order.  Lines of numbers and CSV
// tables are the two (tools/tel-geo-batch/line_rows.h, tools/tel-geo-batch/table_rows.h); a
// new form of input is one more of these, read by the same loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tools/answers/answer_rows.h"

namespace telgeo::placing {

class RowSource {
 public:
  // Takes each irregularity as "FILE:LINE: what", or "FILE: what".
  using Reporter = std::function<void(const std::string&)>;

  virtual ~RowSource() = default;

  // Before the first file: what the output begins with, such as a header.
  virtual void start(std::string& out) = 0;
  // A file begins; `name` is how reports call it.
  virtual void startFile(const std::string& name) = 0;
  // Appends to `out` a row for every line or record the text completes.
  virtual void feed(std::string_view text, std::string& out) = 0;
  // The file ends, with its last line or record if it has no line end.
  virtual void finishFile(std::string& out) = 0;

  virtual const Tally& tally() const = 0;
  // How many irregularities were reported, and how many of them lost input.
  virtual std::uint64_t reports() const = 0;
  virtual std::uint64_t losses() const = 0;
};

}  // namespace telgeo::placing
