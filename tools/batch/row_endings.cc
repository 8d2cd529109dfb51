/*
 * Builds, once, every text that can follow a number in an output row, so that writing a row is
 * just the number plus one stored ending. Each location the placer knows gets a found ending;
 * these lie end to end in `endings_`, and `foundStart_` marks where each one starts. Not-found and
 * invalid share one ending each, with the place and code left empty in CSV or null in JSON.
 * `endingFor` then only counts the status and cuts out a slice.
 */
#include "tools/batch/row_endings.h"

#include "tools/program/text_output.h"

namespace telgeo::tools {
namespace {

// ",NAME:": a member after the input's.
void appendLaterName(std::string& out, std::string_view name) {
  // The leading comma is needed because the row already holds the input's own member or members
  // before this one.
  out += ',';
  appendJsonName(out, name);
}

std::string emptyEnding(RowFormat format, const AnswerNames& names, std::string_view status) {
  // Three commas leave the place and code fields empty and put the status fourth, e.g. number then
  // ",,,not-found\n".
  if (format == RowFormat::kCsv) return ",,," + std::string(status) + "\n";
  std::string ending;
  // In JSON an unplaced number gets null for place and code, so every row has the same members.
  appendLaterName(ending, names.place);
  ending += "null";
  appendLaterName(ending, names.code);
  ending += "null";
  appendLaterName(ending, names.status);
  appendJsonString(ending, status);
  ending += "}\n";
  return ending;
}

}  // namespace

RowEndings::RowEndings(const Placer& placer, RowFormat format, const AnswerNames& names)
    : placer_(placer),
      notFound_(emptyEnding(format, names, "not-found")),
      invalid_(emptyEnding(format, names, "invalid")) {
  for (const Location& location : placer.locations()) {
    foundStart_.push_back(endings_.size());
    if (format == RowFormat::kJson) {
      appendLaterName(endings_, names.place);
      appendJsonString(endings_, placeOf(location));
      appendLaterName(endings_, names.code);
      appendJsonString(endings_, codeOf(location));
      appendLaterName(endings_, names.status);
      endings_ += "\"found\"}\n";
    } else {
      appendCsvPlaceAndCode(endings_, location);
      endings_ += ",found\n";
    }
  }
  // The closing offset lets the last location's slice be taken like any other: with two endings of
  // 10 and 12 bytes, `foundStart_` is {0, 10, 22}.
  foundStart_.push_back(endings_.size());
}

}  // namespace telgeo::tools
