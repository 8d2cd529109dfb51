// Tables of whole answers, as tel-geo-batch reads them, over arbitrary bytes:
// read in two pieces cut anywhere they give what one piece gives; every
// answer a row gives holds together (a place makes it found, no code,
// country or zone without one, no zone_source without a zone, and none but
// exchange or area-code); and a Placer made from a table without
// problems answers each row's own number with the row of its longest prefix,
// as a plain map of the rows does.
//   input: a byte that places the cut (its share of 256), then the table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/harness.h"
#include "tools/placing/placer.h"
#include "tools/tables/answer_table.h"

namespace telgeo::fuzz {
namespace {

placing::AnswerTable readInTwo(std::string_view text, std::size_t cut) {
  placing::AnswerTableReader reader;
  reader.feed(text.substr(0, cut));
  reader.feed(text.substr(cut));
  return reader.finish();
}

[[noreturn]] void fault(const std::string& what, std::string_view text) {
  std::fprintf(stderr,
               "\n==== tel-geo fuzz finding: %s\n  table = \"%s\"\n",
               what.c_str(),
               escaped(text).c_str());
  std::abort();
}

bool sameTable(const placing::AnswerTable& a, const placing::AnswerTable& b) {
  if (a.rowsRead != b.rowsRead || a.answers != b.answers || a.rows.size() != b.rows.size() ||
      a.problems.size() != b.problems.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    const placing::AnswerRow& x = a.rows[i];
    const placing::AnswerRow& y = b.rows[i];
    if (x.line != y.line || x.prefix != y.prefix || x.prefixDigits != y.prefixDigits ||
        x.answer != y.answer) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.problems.size(); ++i) {
    if (a.problems[i].line != b.problems[i].line || a.problems[i].what != b.problems[i].what) {
      return false;
    }
  }
  return true;
}

std::string digitsOf(const placing::AnswerRow& row) {
  std::string digits = std::to_string(row.prefix);
  return std::string(row.prefixDigits - digits.size(), '0') + digits;
}

}  // namespace
}  // namespace telgeo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo;
  using namespace telgeo::fuzz;
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  placing::AnswerTable whole = readInTwo(text, text.size());
  if (!sameTable(whole, readInTwo(text, text.size() * data[0] / 256))) {
    fault("two pieces read otherwise than one", text);
  }
  for (const placing::Answer& answer : whole.answers) {
    const bool placed = !answer.place.empty();
    if ((answer.status == placing::Status::kFound) != placed) fault("status without a place", text);
    if (!placed && (!answer.code.empty() || !answer.country.empty() || !answer.timeZones.empty())) {
      fault("a code, country or zone without a place", text);
    }
    if (placed && answer.code.empty()) fault("a place without a code", text);
    if (!answer.zoneSource.empty() && answer.timeZones.empty()) {
      fault("a zone_source without a time_zone", text);
    }
    if (!answer.zoneSource.empty() && answer.zoneSource != placing::kZonesOfExchange &&
        answer.zoneSource != placing::kZonesOfAreaCode) {
      fault("a zone_source that is neither exchange nor area-code", text);
    }
  }
  for (const placing::AnswerRow& row : whole.rows) {
    if (row.answer >= whole.answers.size()) fault("a row's answer out of range", text);
  }
  if (!whole.problems.empty()) return 0;

  std::map<std::string, std::uint32_t> answerOfPrefix;
  for (const placing::AnswerRow& row : whole.rows) answerOfPrefix[digitsOf(row)] = row.answer;
  const std::vector<placing::AnswerRow> rows = whole.rows;
  const placing::Placer placer = placing::placerOf(std::move(whole));
  for (const placing::AnswerRow& row : rows) {
    std::string number = digitsOf(row);
    number.resize(10, '5');
    // Only numbers of the plan are placed from the table.
    if (number[0] < '2' || number[3] < '2') continue;
    std::uint32_t expected = placing::Placer::kUnknownAnswer;
    for (std::size_t length = 7; length >= 3; --length) {
      const auto found = answerOfPrefix.find(number.substr(0, length));
      if (found != answerOfPrefix.end()) {
        expected = placing::Placer::kFirstTableAnswer + found->second;
        break;
      }
    }
    if (placer.place(number).answer != expected) {
      fault("the Placer answers " + number + " otherwise than its longest prefix's row", text);
    }
  }
  return 0;
}
