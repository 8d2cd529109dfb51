/*
 * Reads CSV one character at a time with a state machine and fills field strings that are reused
 * from record to record. take() returns true when a character completes a record; the caller then
 * reads record(), which stays valid until the next take() clears it. endInput() closes a record
 * that is still open when the input ends. Lines are counted in every state, so that record and
 * irregularity lines name input lines. Only the first irregularity of a record is kept, except
 * that an unclosed quote replaces it.
 */
#include "tools/batch/csv_records.h"

namespace telgeo::tools {

// kNone has no description and falls through to the empty string.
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
  }
  return "";
}

bool CsvRecordReader::take(char c) {
  // The reset waits for the next character, so the fields of the record already given stay
  // readable until then.
  if (recordGiven_) {
    fieldCount_ = 0;
    irregularity_ = CsvIrregularity::kNone;
    irregularityLine_ = 0;
    recordGiven_ = false;
  }
  // The line is taken before counting, so a line-end character belongs to the line it ends.
  const std::uint64_t line = line_;
  countLine(c);
  const bool lineEnd = c == '\r' || c == '\n';
  switch (state_) {
    case State::kAfterCr:
      // This LF completes a CR LF that already ended the record, so it gives no empty record.
      if (c == '\n') {
        state_ = State::kRecordStart;
        return false;
      }
      [[fallthrough]];
    case State::kRecordStart:
      recordLine_ = line;
      // An empty line gives a record of zero fields.
      if (lineEnd) return endRecord(c);  // an empty line: a record without fields
      [[fallthrough]];
    case State::kFieldStart:
      // fields_ only grows; its strings keep their capacity for later records.
      if (fields_.size() <= fieldCount_) fields_.emplace_back();
      fields_[fieldCount_].clear();
      if (c == '"') {
        quoteLine_ = line;
        state_ = State::kQuoted;
      } else if (c == ',' || lineEnd) {
        return endFieldAt(c);
      } else {
        fields_[fieldCount_] += c;
        state_ = State::kUnquoted;
      }
      return false;
    case State::kUnquoted:
      if (c == ',' || lineEnd) {
        return endFieldAt(c);
      } else {
        if (c == '"') note(CsvIrregularity::kQuoteInUnquotedField, line);
        fields_[fieldCount_] += c;
      }
      return false;
    case State::kQuoted:
      if (c == '"') {
        // This quote either closes the field or, when another quote follows, stands for one
        // literal quote.
        state_ = State::kQuoteInQuoted;
      } else {
        fields_[fieldCount_] += c;
      }
      return false;
    case State::kQuoteInQuoted:
      if (c == '"') {
        fields_[fieldCount_] += c;
        state_ = State::kQuoted;
      } else if (c == ',' || lineEnd) {
        return endFieldAt(c);
      } else {
        note(CsvIrregularity::kTextAfterClosingQuote, line);
        fields_[fieldCount_] += c;
        state_ = State::kUnquoted;
      }
      return false;
  }
  return false;
}

bool CsvRecordReader::endInput() {
  // The last character ended a record and no new one began, so nothing is open.
  if (recordGiven_) return false;
  switch (state_) {
    case State::kRecordStart:
    case State::kAfterCr:
      return false;
    // For input "a,b," this gives the fields a, b and an empty third.
    case State::kFieldStart:  // after a comma: an empty last field
      if (fields_.size() <= fieldCount_) fields_.emplace_back();
      fields_[fieldCount_].clear();
      break;
    case State::kQuoted:
      // Above any earlier irregularity: it decides what the record holds.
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

bool CsvRecordReader::endFieldAt(char c) {
  endField();
  // A comma ends only the field; a line end also ends the record.
  return c != ',' && endRecord(c);
}

void CsvRecordReader::endField() {
  ++fieldCount_;
  state_ = State::kFieldStart;
}

bool CsvRecordReader::endRecord(char lineEnd) {
  // After a CR, kAfterCr lets a following LF be dropped as part of the same line end.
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
  // The LF of a CR LF adds nothing, so that pair counts as one line.
  if (c == '\r' || (c == '\n' && !afterCr_)) ++line_;
  afterCr_ = c == '\r';
}

CsvRecord CsvRecordReader::record() const {
  // Only the first fieldCount_ strings belong to this record; any further ones are left over from
  // a longer record.
  return {std::span<const std::string>(fields_.data(), fieldCount_), recordLine_, irregularity_,
          irregularityLine_};
}

}  // namespace telgeo::tools
