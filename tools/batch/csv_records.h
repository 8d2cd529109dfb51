// CSV records read the way the common readers of exports read them
// (spreadsheets, Python's csv module, pandas), so that a file with faults in
// its quoting still gives every record it holds, each with all its fields:
//   - A field that begins with a quote is quoted: it runs to the next lone
//     quote, "" inside it is one quote, and commas and line ends inside it
//     are its own.
//   - Text after the closing quote continues the field unquoted:
//     "a" b,c is the fields `a b` and `c`.
//   - A quote inside an unquoted field is an ordinary character.
//   - Outside quotes, LF, CR LF and a lone CR each end a record; an empty line
//     is a record with no fields.
//   - A quote still open at the end of the input makes the rest of it one
//     field.
// The last three are irregular: each record says whether it had one, and
// where.  No byte decides anything but '"', ',', CR and LF, so any encoding
// that keeps those as they are in ASCII (UTF-8 does) reads as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telgeo::tools {

enum class CsvIrregularity : std::uint8_t {
  kNone,
  kQuoteInUnquotedField,
  kTextAfterClosingQuote,
  kQuoteNeverClosed,
};

// What the irregularity was, for a report.
std::string_view describe(CsvIrregularity irregularity);

struct CsvRecord {
  std::span<const std::string> fields;
  std::uint64_t line = 0;  // where the record begins, counted from 1
  // The record's first irregularity, and the line it is on (for a quote
  // never closed, the line where it opened).
  CsvIrregularity irregularity = CsvIrregularity::kNone;
  std::uint64_t irregularityLine = 0;
};

// Reads the records of one input, given in pieces of any size.
class CsvRecordReader {
 public:
  // Calls `onRecord` for each record that the bytes complete.
  template <typename OnRecord>
  void feed(std::string_view bytes, OnRecord&& onRecord) {
    for (const char c : bytes) {
      if (take(c)) onRecord(record());
    }
  }

  // Ends the input: a record still open is given, and the reader is ready
  // for another input.
  template <typename OnRecord>
  void finish(OnRecord&& onRecord) {
    if (endInput()) onRecord(record());
    *this = CsvRecordReader();
  }

 private:
  enum class State : std::uint8_t {
    kRecordStart,      // no field begun
    kAfterCr,          // a record has ended with CR; an LF here belongs to it
    kFieldStart,       // after a comma
    kUnquoted,
    kQuoted,
    kQuoteInQuoted,    // a quote inside a quoted field: its end, or the first of ""
  };

  // Takes one byte; true when it completes a record.
  bool take(char c);
  bool endInput();
  // Ends the field at a comma or a line end; true when a line end also
  // ends the record.
  bool endFieldAt(char c);
  void endField();
  bool endRecord(char lineEnd);
  void note(CsvIrregularity irregularity, std::uint64_t line);
  void countLine(char c);
  CsvRecord record() const;

  State state_ = State::kRecordStart;
  std::vector<std::string> fields_;  // kept from record to record for their memory
  std::size_t fieldCount_ = 0;       // fields_ beyond this are spare
  std::uint64_t line_ = 1;
  bool afterCr_ = false;             // the last byte was a CR: an LF ends no line
  std::uint64_t recordLine_ = 1;
  std::uint64_t quoteLine_ = 0;      // where the open quoted field began
  CsvIrregularity irregularity_ = CsvIrregularity::kNone;
  std::uint64_t irregularityLine_ = 0;
  // A record has been handed over: its fields stay as they are until the
  // next byte starts the next record.
  bool recordGiven_ = false;
};

}  // namespace telgeo::tools
