/*
 * Reads the two side tables of the calling answers, the user's calling windows and the zones of US
 * postal codes, and looks up the zone of a written ZIP code. Both loaders go through readTable,
 * which streams the file into a StrictCsvReader, checks the header and each row's width, and hands
 * every other record to the loader's own check. Every problem is kept with its line, and the run
 * ends as a bad request only after the whole file is read. PostalZones keeps each zone name once
 * and maps each ZIP code's number to that name's index.
 */
#include "tools/tables/calling_tables.h"

#include <algorithm>
#include <array>
#include <functional>

#include "tools/placing/failure.h"
#include "tools/placing/file_descriptor.h"
#include "tools/tables/place_table.h"
#include "tools/tables/strict_csv_reader.h"

namespace telgeo::placing {
namespace {

// Reads the CSV at `path`, whose first record must be `header`; hands each
// further record to `take`, which returns what is wrong with it, if anything.
// Every problem is gathered and the table refused at the end.
void readTable(const std::string& path, std::span<const std::string_view> header,
               const std::function<std::string(const StrictCsvRecord&)>& take) {
  std::vector<TableProblem> problems;
  bool headerSeen = false;
  const auto problem = [&](std::size_t line, const std::string& what) {
    problems.push_back({line, what});
  };
  StrictCsvReader reader(header.size(), [&](const StrictCsvRecord& record) {
    // A record the reader could not read takes the header's place, so the record after it is
    // checked as a row.
    if (!record.fault.empty()) {
      problem(record.line, std::string(record.fault));
      headerSeen = true;
      return;
    }
    if (!headerSeen) {
      headerSeen = true;
      // A wrong header is noted, yet the rows after it are still checked.
      bool same = record.fieldCount == header.size();
      for (std::size_t i = 0; same && i < header.size(); ++i) same = record.field(i) == header[i];
      if (!same) {
        std::string expected;
        for (const std::string_view name : header) {
          expected += expected.empty() ? "" : ",";
          expected += name;
        }
        problem(record.line, "the header is not " + expected);
      }
      return;
    }
    if (record.fieldCount != header.size()) {
      problem(record.line,
              "a row of " + std::to_string(record.fieldCount) + " fields, not " +
                  std::to_string(header.size()));
      return;
    }
    const std::string what = take(record);
    if (!what.empty()) problem(record.line, what);
  });
  const FileDescriptor file = openForReading(path);
  const int error = readPieces(file.get(), [&](std::string_view piece) { reader.feed(piece); });
  if (error != 0) fail(describeSystemError(path, error), FailureKind::kBadRequest);
  // finish ends the input before headerSeen and problems are looked at, so whatever the reader
  // still holds is checked too.
  reader.finish();
  if (!headerSeen) fail(path + ": the table is empty", FailureKind::kBadRequest);
  if (!problems.empty()) fail(describeProblems(path, problems), FailureKind::kBadRequest);
}

// A start of "08:30" becomes "08:30-24:00" and gives that window's start; an end of "17:00"
// becomes "00:00-17:00" and gives its end. A field that is no clock leaves the window unreadable,
// so nothing comes back.
std::optional<int> readClockField(std::string_view text, bool endOfDay) {
  // A window's reader reads clocks; a whole day is the easy way to reach it.
  const std::string window = endOfDay ? "00:00-" + std::string(text) : std::string(text) + "-24:00";
  const std::optional<DailyWindow> read = readDailyWindow(window);
  if (!read) return std::nullopt;
  return endOfDay ? read->end : read->start;
}

bool allDigits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool isFiveDigits(std::string_view text) { return text.size() == 5 && allDigits(text); }

// "02134" gives 2134; callers check for exactly five digits first, so distinct codes give distinct
// numbers.
std::uint32_t zipNumber(std::string_view fiveDigits) {
  std::uint32_t zip = 0;
  for (const char c : fiveDigits) zip = zip * 10 + static_cast<std::uint32_t>(c - '0');
  return zip;
}

}  // namespace

std::vector<WindowRule> loadWindowRules(const std::string& path) {
  constexpr std::array<std::string_view, 4> kHeader = {"code", "days", "start", "end"};
  std::vector<WindowRule> rules;
  readTable(path, kHeader, [&](const StrictCsvRecord& record) -> std::string {
    WindowRule rule;
    rule.code = record.field(0);
    if (rule.code.empty()) return "a row without a code";
    const std::optional<WeekDays> days = readWeekDays(record.field(1));
    if (!days) {
      // On one line and without a control character, the quotes aside, so
      // that a NUL or a line end in the field cannot cut the report short.
      const std::string shown = quotedField(record.field(1));
      // substr drops the quotes that quotedField puts at each end.
      return "days are Mon-Fri, Sat, Sun and the like, not " + shown.substr(1, shown.size() - 2);
    }
    const std::optional<int> start = readClockField(record.field(2), false);
    const std::optional<int> end = readClockField(record.field(3), true);
    if (!start || !end) return "start and end are times of day as HH:MM";
    // Equal or reversed times, such as 18:00 to 09:00, are refused, so no window here crosses
    // midnight.
    if (*start >= *end) return "the window's start is not before its end";
    rule.days = *days;
    rule.window = {*start, *end};
    rules.push_back(std::move(rule));
    return "";
  });
  return rules;
}

PostalZones PostalZones::load(const std::string& path) {
  constexpr std::array<std::string_view, 2> kHeader = {"zip", "time_zone"};
  PostalZones table;
  std::unordered_map<std::string, std::uint16_t> numberOfZone;
  readTable(path, kHeader, [&](const StrictCsvRecord& record) -> std::string {
    if (!isFiveDigits(record.field(0))) return "a ZIP code is five digits";
    const std::string zone(record.field(1));
    if (zone.empty()) return "a row without a zone";
    auto found = numberOfZone.find(zone);
    if (found == numberOfZone.end()) {
      // The first row naming a zone gives it the next index in zones_; later rows with that name
      // reuse the index.
      found = numberOfZone.emplace(zone, static_cast<std::uint16_t>(table.zones_.size())).first;
      table.zones_.push_back(zone);
    }
    // emplace keeps the first row's zone for a ZIP code; a second row for it is a problem, which
    // refuses the whole table.
    if (!table.zoneOfZip_.emplace(zipNumber(record.field(0)), found->second).second) {
      return "ZIP code " + std::string(record.field(0)) + " is given twice";
    }
    return "";
  });
  return table;
}

std::string_view PostalZones::zoneOf(std::string_view written) const {
  constexpr std::string_view kBlanks = " \t";
  // Blanks and tabs around the code go: "  12345-6789 " becomes "12345-6789", then "12345".
  const std::size_t first = written.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  written = written.substr(first, written.find_last_not_of(kBlanks) - first + 1);
  // ZIP+4: the first five digits decide.
  if ((written.size() == 10 && written[5] == '-' && allDigits(written.substr(6))) ||
      (written.size() == 9 && allDigits(written))) {
    written = written.substr(0, 5);
  }
  if (!isFiveDigits(written)) return {};
  const auto found = zoneOfZip_.find(zipNumber(written));
  // The view points into zones_, so it is valid only while this table lives.
  return found == zoneOfZip_.end() ? std::string_view() : zones_[found->second];
}

}  // namespace telgeo::placing
