// The project reads CSV twice over, on purpose.  This reader serves
// tel-geo-batch's input, exports that must give every record even when their
// quoting is faulty, with a bound on a record's size and any separator.  The
// data tables are read strictly, through libcsv, by
// tools/tables/strict_csv_reader.h: a faulty table is refused, each problem
// at its line.  libcsv could not serve here: it keeps a field quoted after
// text follows its closing quote, so one stray quote swallowed the rest of a
// file.
//
// CSV records read the way the common readers of exports read them
// (spreadsheets, Python's csv module, pandas), so that a file with faults in
// its quoting still gives every record it holds, each with all its fields:
//   - A field that begins with a quote is quoted: it runs to the next lone
//     quote, "" inside it is one quote, and separators and line ends inside
//     it are its own.
//   - Text after the closing quote continues the field unquoted:
//     "a" b,c is the fields `a b` and `c`.
//   - A quote inside an unquoted field is an ordinary character.
//   - Outside quotes, LF, CR LF and a lone CR each end a record; an empty line
//     is a record with no fields.
//   - A quote still open at the end of the input makes the rest of it one
//     field.
// The last three are irregular: each record says whether it had one, and
// where.  No byte decides anything but '"', the separator, CR and LF, so any
// encoding that keeps those as they are in ASCII (UTF-8 does) reads as it is.
//
// Memory does not grow with the input, whatever it holds:
//   - A record holds at most `mostBytes` bytes, counting one for each field's
//     separator: the rest of a longer record is dropped, and the record says
//     on which line it was cut.
//   - A quoted field that runs on for more than `mostBytes` bytes is taken
//     for a stray quote: its quote is read as an ordinary character, and the
//     bytes after it are read again from there, so that a quote that never
//     closes costs one record's worth of reading, not the rest of the file.
//   - A NUL byte is dropped, and the record says on which line the first was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telgeo::placing {

// How many bytes a record may hold unless the caller says otherwise.
inline constexpr std::size_t kDefaultMostRecordBytes = std::size_t{1} << 20;

enum class CsvIrregularity : std::uint8_t {
  kNone,
  kQuoteInUnquotedField,
  kTextAfterClosingQuote,
  kQuoteNeverClosed,
  kQuoteNotClosedInTime,  // within the most bytes a record may hold
};

// What the quoting irregularity was, for a report.
std::string_view describe(CsvIrregularity irregularity);

struct CsvRecord {
  std::string_view text;                // the fields, one after another
  std::span<const std::uint32_t> ends;  // where each field ends in `text`
  std::uint64_t line = 0;               // where the record begins, counted from 1
  // The record's first quoting irregularity, and the line it is on (for a
  // quote that never closes, the line where it opened).
  CsvIrregularity irregularity = CsvIrregularity::kNone;
  std::uint64_t irregularityLine = 0;
  std::uint64_t nulLine = 0;  // where its first NUL byte was dropped; 0: none
  std::uint64_t cutLine = 0;  // where it passed the most bytes; 0: it is whole

  std::size_t size() const { return ends.size(); }
  std::string_view field(std::size_t i) const {
    const std::uint32_t start = i == 0 ? 0 : ends[i - 1];
    return text.substr(start, ends[i] - start);
  }
};

// Reads the records of one input, given in pieces of any size.
class CsvRecordReader {
 public:
  explicit CsvRecordReader(char separator = ',', std::size_t mostBytes = kDefaultMostRecordBytes);

  // Calls `onRecord` for each record that the bytes complete.
  template <typename OnRecord>
  void feed(std::string_view bytes, OnRecord&& onRecord) {
    for (const char c : bytes) {
      switch (take(c)) {
        case Taken::kByte:
          break;
        case Taken::kRecord:
          onRecord(record());
          break;
        case Taken::kStrayQuote: {
          // Read at most once more: a quoted field that opens in these bytes
          // has fewer than mostBytes of them left, so it cannot run away
          // before they end.
          const std::string again = std::move(quotedBytes_);
          quotedBytes_.clear();
          feed(again, onRecord);
          break;
        }
      }
    }
  }

  // Ends the input: a record still open is given, and the reader is ready
  // for another input.
  template <typename OnRecord>
  void finish(OnRecord&& onRecord) {
    if (endInput()) onRecord(record());
    startInput();
  }

 private:
  enum class State : std::uint8_t {
    kRecordStart,  // no field begun
    kAfterCr,      // a record has ended with CR; an LF here belongs to it
    kFieldStart,   // after a separator
    kUnquoted,
    kQuoted,
    kQuoteInQuoted,  // a quote inside a quoted field: its end, or the first of ""
  };
  enum class Taken : std::uint8_t { kByte, kRecord, kStrayQuote };

  Taken take(char c);
  bool endInput();
  void startInput();
  void startField(std::uint64_t line);
  void append(char c, std::uint64_t line);
  // Ends the field at a separator or a line end; true when a line end also
  // ends the record.
  bool endFieldAt(char c);
  void endField();
  bool endRecord(char lineEnd);
  void note(CsvIrregularity irregularity, std::uint64_t line);
  void countLine(char c);
  Taken takeQuoteAsCharacter();
  CsvRecord record() const;

  char separator_;
  std::size_t mostBytes_;

  State state_ = State::kRecordStart;
  std::string text_;  // the record's fields so far
  std::vector<std::uint32_t> ends_;
  bool cut_ = false;  // the record is full: further bytes are dropped
  std::uint64_t cutLine_ = 0;
  std::size_t fieldStart_ = 0;  // where the open field begins in text_
  bool fieldDropped_ = false;   // it began after the record was full
  std::uint64_t cutLineAtFieldStart_ = 0;
  // The bytes of an open quoted field as they came, after its quote, so that
  // they can be read again if it turns out to be a stray quote.
  std::string quotedBytes_;
  std::uint64_t line_ = 1;
  bool afterCr_ = false;  // the last byte was a CR: an LF ends no line
  std::uint64_t recordLine_ = 1;
  std::uint64_t quoteLine_ = 0;  // where the open quoted field began
  CsvIrregularity irregularity_ = CsvIrregularity::kNone;
  std::uint64_t irregularityLine_ = 0;
  std::uint64_t nulLine_ = 0;
  // A record has been handed over: its fields stay as they are until the
  // next byte starts the next record.
  bool recordGiven_ = false;
};

}  // namespace telgeo::placing
