#include "tools/batch/row_endings.h"

#include "tools/program/text_output.h"

namespace telgeo::tools {
namespace {

void appendJsonMember(std::string& out, std::string_view name) {
  out += ',';
  appendJsonString(out, name);
  out += ':';
}

std::string emptyEnding(RowFormat format, const AnswerNames& names, std::string_view status) {
  if (format == RowFormat::kCsv) return ",,," + std::string(status) + "\n";
  std::string ending;
  appendJsonMember(ending, names.place);
  ending += "null";
  appendJsonMember(ending, names.code);
  ending += "null";
  appendJsonMember(ending, names.status);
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
      appendJsonMember(endings_, names.place);
      appendJsonString(endings_, placeOf(location));
      appendJsonMember(endings_, names.code);
      appendJsonString(endings_, codeOf(location));
      appendJsonMember(endings_, names.status);
      endings_ += "\"found\"}\n";
    } else {
      appendCsvPlaceAndCode(endings_, location);
      endings_ += ",found\n";
    }
  }
  foundStart_.push_back(endings_.size());
}

}  // namespace telgeo::tools
