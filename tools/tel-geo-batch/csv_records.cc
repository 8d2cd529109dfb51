#include "tools/tel-geo-batch/csv_records.h"

namespace telgeo::placing {

std::string_view describe(CsvIrregularity irregularity) {
  switch (irregularity) {
    case CsvIrregularity::kNone:
      break;
    case CsvIrregularity::kQuoteInUnquotedField:
      return "a quote inside an unquoted field, read as a character of it";
    case CsvIrregularity::kTextAfterClosingQuote:
      return "text after a closing quote, read as more of the field";
    case CsvIrregularity::kQuoteNeverClosed:
      return "a quote opened here is never closed: the rest of the input is one field";
    case CsvIrregularity::kQuoteNotClosedInTime:
      return "a quote opened here is not closed within the most bytes a record may hold: "
             "read as a character, and the rest read on from it";
  }
  return "";
}

CsvRecordReader::CsvRecordReader(char separator, std::size_t mostBytes)
    : separator_(separator), mostBytes_(mostBytes) {}

CsvRecordReader::Taken CsvRecordReader::take(char c) {
  if (recordGiven_) {
    text_.clear();
    ends_.clear();
    cut_ = false;
    cutLine_ = 0;
    nulLine_ = 0;
    irregularity_ = CsvIrregularity::kNone;
    irregularityLine_ = 0;
    recordGiven_ = false;
  }
  if (c == '\0') {
    // Written into a CSV row it would end the text for many readers.
    if (nulLine_ == 0) nulLine_ = line_;
    return Taken::kByte;
  }
  const std::uint64_t line = line_;
  countLine(c);
  const bool lineEnd = c == '\r' || c == '\n';
  switch (state_) {
    case State::kAfterCr:
      if (c == '\n') {
        state_ = State::kRecordStart;
        return Taken::kByte;
      }
      [[fallthrough]];
    case State::kRecordStart:
      recordLine_ = line;
      // An empty line: a record without fields.
      if (lineEnd) return endRecord(c) ? Taken::kRecord : Taken::kByte;
      [[fallthrough]];
    case State::kFieldStart:
      startField(line);
      if (c == '"') {
        quoteLine_ = line;
        quotedBytes_.clear();
        state_ = State::kQuoted;
      } else if (c == separator_ || lineEnd) {
        return endFieldAt(c) ? Taken::kRecord : Taken::kByte;
      } else {
        append(c, line);
        state_ = State::kUnquoted;
      }
      return Taken::kByte;
    case State::kUnquoted:
      if (c == separator_ || lineEnd) return endFieldAt(c) ? Taken::kRecord : Taken::kByte;
      if (c == '"') note(CsvIrregularity::kQuoteInUnquotedField, line);
      append(c, line);
      return Taken::kByte;
    case State::kQuoted:
      quotedBytes_ += c;
      if (c == '"') {
        state_ = State::kQuoteInQuoted;
      } else {
        append(c, line);
      }
      return quotedBytes_.size() > mostBytes_ ? takeQuoteAsCharacter() : Taken::kByte;
    case State::kQuoteInQuoted:
      if (c == '"') {
        quotedBytes_ += c;
        append(c, line);
        state_ = State::kQuoted;
        return quotedBytes_.size() > mostBytes_ ? takeQuoteAsCharacter() : Taken::kByte;
      }
      quotedBytes_.clear();
      if (c == separator_ || lineEnd) return endFieldAt(c) ? Taken::kRecord : Taken::kByte;
      note(CsvIrregularity::kTextAfterClosingQuote, line);
      append(c, line);
      state_ = State::kUnquoted;
      return Taken::kByte;
  }
  return Taken::kByte;
}

// The quoted field that began at quoteLine_ is undone, and begins again as
// an unquoted field that holds the quote; feed() reads quotedBytes_ again.
CsvRecordReader::Taken CsvRecordReader::takeQuoteAsCharacter() {
  if (!fieldDropped_) text_.resize(fieldStart_);
  cut_ = fieldDropped_;
  cutLine_ = cutLineAtFieldStart_;
  // Above any earlier irregularity: it decides what the record holds.
  irregularity_ = CsvIrregularity::kNone;
  note(CsvIrregularity::kQuoteNotClosedInTime, quoteLine_);
  line_ = quoteLine_;
  afterCr_ = false;
  append('"', quoteLine_);
  state_ = State::kUnquoted;
  return Taken::kStrayQuote;
}

bool CsvRecordReader::endInput() {
  if (recordGiven_) return false;
  switch (state_) {
    case State::kRecordStart:
    case State::kAfterCr:
      return false;
    case State::kFieldStart:  // after a separator: an empty last field
      startField(line_);
      break;
    case State::kQuoted:
      irregularity_ = CsvIrregularity::kNone;
      note(CsvIrregularity::kQuoteNeverClosed, quoteLine_);
      break;
    case State::kUnquoted:
    case State::kQuoteInQuoted:
      break;
  }
  endField();
  recordGiven_ = true;
  return true;
}

void CsvRecordReader::startInput() { *this = CsvRecordReader(separator_, mostBytes_); }

void CsvRecordReader::startField(std::uint64_t line) {
  // The field's end counts as a byte of the record, as its separator would.
  if (!cut_ && text_.size() + ends_.size() + 1 > mostBytes_) {
    cut_ = true;
    cutLine_ = line;
  }
  fieldStart_ = text_.size();
  fieldDropped_ = cut_;
  cutLineAtFieldStart_ = cutLine_;
}

void CsvRecordReader::append(char c, std::uint64_t line) {
  if (cut_) return;
  // Each field counts one byte for its separator, its own included, so that
  // a record of nothing but separators is bounded too.
  if (text_.size() + 1 + ends_.size() + 1 > mostBytes_) {
    cut_ = true;
    cutLine_ = line;
    return;
  }
  text_ += c;
}

bool CsvRecordReader::endFieldAt(char c) {
  endField();
  return c != separator_ && endRecord(c);
}

void CsvRecordReader::endField() {
  quotedBytes_.clear();
  state_ = State::kFieldStart;
  if (fieldDropped_) return;
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

bool CsvRecordReader::endRecord(char lineEnd) {
  state_ = lineEnd == '\r' ? State::kAfterCr : State::kRecordStart;
  recordGiven_ = true;
  return true;
}

void CsvRecordReader::note(CsvIrregularity irregularity, std::uint64_t line) {
  if (irregularity_ != CsvIrregularity::kNone) return;
  irregularity_ = irregularity;
  irregularityLine_ = line;
}

// LF, CR LF and a lone CR each end a line, inside quotes as well.
void CsvRecordReader::countLine(char c) {
  if (c == '\r' || (c == '\n' && !afterCr_)) ++line_;
  afterCr_ = c == '\r';
}

CsvRecord CsvRecordReader::record() const {
  return {text_, ends_, recordLine_, irregularity_, irregularityLine_, nulLine_, cutLine_};
}

}  // namespace telgeo::placing
