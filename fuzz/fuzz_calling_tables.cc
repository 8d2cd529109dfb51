// The calling answers' own texts and tables over arbitrary bytes: a daily
// window ("08:00-21:00") and days of the week ("Mon-Fri") are read as a
// second, plainer reading of their rules reads them, and what reads is
// written back as text that reads the same; the table of calling windows
// and the table of ZIP codes' zones, from files of any content, are either
// refused (a Failure, never a crash) or hold only what their rules allow,
// and for a table without quotes or carriage returns exactly the rows a
// line-by-line reading gives, or the problems it counts; and a ZIP code is
// given a zone only when it is written as one and the table has it.
//   input: a flags byte (bits 0-1: 1 puts the windows' header in front of
//          the file, 2 the ZIP codes'; bit 2: the file is loaded as a table
//          of ZIP codes, else as one of windows), a length byte, that many
//          bytes of text for the readers and for PostalZones::zoneOf, then
//          the file.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/layout.h"
#include "tools/calling/calling_window.h"
#include "tools/placing/failure.h"
#include "tools/tables/calling_tables.h"

namespace telgeo::fuzz {
namespace {

using placing::DailyWindow;
using placing::WeekDays;
using placing::WindowRule;

constexpr std::string_view kWindowsHeader = "code,days,start,end";
constexpr std::string_view kZipHeader = "zip,time_zone";

[[noreturn]] void fault(const std::string& what, std::string_view text, std::string_view file,
                        const std::string& more = {}) {
  std::fprintf(stderr,
               "\n==== tel-geo fuzz finding: %s\n  text = \"%s\"\n  file = \"%s\"\n%s",
               what.c_str(),
               escaped(text).c_str(),
               escaped(file).c_str(),
               more.c_str());
  std::abort();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text) {
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// HH:MM, minutes under 60; its minutes after midnight.
std::optional<int> clockOf(std::string_view text) {
  if (text.size() != 5 || text[2] != ':' || !allDigits(text.substr(0, 2)) ||
      !allDigits(text.substr(3))) {
    return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (minutes >= 60) return std::nullopt;
  return hours * 60 + minutes;
}

// A start is a clock of the day, an end may be 24:00 too.
std::optional<int> startOf(std::string_view text) {
  const std::optional<int> clock = clockOf(text);
  return clock && *clock < placing::kMinutesPerDay ? clock : std::nullopt;
}
std::optional<int> endOf(std::string_view text) {
  const std::optional<int> clock = clockOf(text);
  return clock && *clock <= placing::kMinutesPerDay ? clock : std::nullopt;
}

std::optional<DailyWindow> modelWindow(std::string_view text) {
  if (text.size() != 11 || text[5] != '-') return std::nullopt;
  const std::optional<int> start = startOf(text.substr(0, 5));
  const std::optional<int> end = endOf(text.substr(6));
  if (!start || !end || *start >= *end) return std::nullopt;
  return DailyWindow{*start, *end};
}

constexpr std::array<std::string_view, 7> kDayNames = {
    "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

std::optional<int> dayOf(std::string_view name) {
  for (std::size_t day = 0; day < kDayNames.size(); ++day) {
    bool same = name.size() == 3;
    for (std::size_t i = 0; same && i < 3; ++i) {
      const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      };
      same = lower(name[i]) == lower(kDayNames[day][i]);
    }
    if (same) return static_cast<int>(day);
  }
  return std::nullopt;
}

// A day, or two days and every day from the first to the second, past
// Sunday if need be.
std::optional<WeekDays> modelDays(std::string_view text) {
  if (text.size() == 3) {
    const std::optional<int> day = dayOf(text);
    if (!day) return std::nullopt;
    return static_cast<WeekDays>(1 << *day);
  }
  if (text.size() != 7 || text[3] != '-') return std::nullopt;
  const std::optional<int> first = dayOf(text.substr(0, 3));
  const std::optional<int> last = dayOf(text.substr(4));
  if (!first || !last) return std::nullopt;
  const int count = (*last - *first + 7) % 7 + 1;
  unsigned days = 0;
  for (int k = 0; k < count; ++k) days |= 1u << ((*first + k) % 7);
  return static_cast<WeekDays>(days);
}

std::string clockText(int minutes) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
  return text;
}

std::string windowText(const DailyWindow& window) {
  return clockText(window.start) + "-" + clockText(window.end);
}

std::string daysText(WeekDays days) {
  std::string bits;
  for (int day = 0; day < 7; ++day) bits += (days & (1 << day)) ? '1' : '0';
  return bits;
}

// Days as a name or a range that reads as them: they must be one run of
// the week, wrapping past Sunday or not.
std::optional<std::string> daysWritten(WeekDays days) {
  if (days == 0 || days > placing::kEveryDay) return std::nullopt;
  if (days == placing::kEveryDay) return "Mon-Sun";
  for (int first = 0; first < 7; ++first) {
    if ((days & (1 << first)) == 0 || (days & (1 << (first + 6) % 7)) != 0) continue;
    int last = first;
    while (days & (1 << (last + 1) % 7)) last = (last + 1) % 7;
    const std::string range = std::string(kDayNames[first]) + "-" + std::string(kDayNames[last]);
    return first == last ? std::string(kDayNames[first]) : range;
  }
  return std::nullopt;
}

void checkWindowAndDays(std::string_view text) {
  const std::optional<DailyWindow> window = placing::readDailyWindow(text);
  const std::optional<DailyWindow> expected = modelWindow(text);
  if (window != expected) {
    fault("not the window the rules give",
          text,
          "",
          "  read " + (window ? windowText(*window) : "nothing") + ", the rules give " +
              (expected ? windowText(*expected) : "nothing") + "\n");
  }
  if (window) {
    if (window->start < 0 || window->start >= window->end ||
        window->end > placing::kMinutesPerDay) {
      fault("a window out of the day, or empty", text, "");
    }
    if (placing::readDailyWindow(windowText(*window)) != window) {
      fault("a window written back reads otherwise", text, "", "  written " + windowText(*window));
    }
  }

  const std::optional<WeekDays> days = placing::readWeekDays(text);
  const std::optional<WeekDays> expectedDays = modelDays(text);
  if (days != expectedDays) {
    fault("not the days the rules give",
          text,
          "",
          "  read " + (days ? daysText(*days) : "nothing") + ", the rules give " +
              (expectedDays ? daysText(*expectedDays) : "nothing") + "\n");
  }
  if (days) {
    const std::optional<std::string> written = daysWritten(*days);
    if (!written) fault("days that are no run of the week", text, "", "  " + daysText(*days));
    if (placing::readWeekDays(*written) != days) {
      fault("days written back read otherwise", text, "", "  written " + *written + "\n");
    }
  }
}

// The file's bytes behind a path, in memory.
std::string pathOf(std::string_view bytes) {
  static const int fd = [] {
    const int made = memfd_create("tel-geo-calling-table", 0);
    if (made < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    return made;
  }();
  if (ftruncate(fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// A table's rows as plain lines give them, for a table without quotes or
// carriage returns: the first line that is not empty is the header, and
// empty lines are skipped.
struct PlainRows {
  bool applies = false;
  bool headerSeen = false;
  bool headerRight = false;
  std::vector<std::vector<std::string_view>> rows;
};

PlainRows plainRows(std::string_view file, std::string_view header) {
  PlainRows plain;
  if (file.find_first_of("\"\r") != std::string_view::npos) return plain;
  plain.applies = true;
  if (file.starts_with("\xEF\xBB\xBF")) file.remove_prefix(3);
  while (!file.empty()) {
    const std::size_t end = file.find('\n');
    const std::string_view line = file.substr(0, end);
    file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
    if (line.empty()) continue;
    if (!plain.headerSeen) {
      plain.headerSeen = true;
      plain.headerRight = line == header;
      continue;
    }
    std::vector<std::string_view> fields;
    for (std::string_view rest = line;;) {
      const std::size_t comma = rest.find(',');
      fields.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    plain.rows.push_back(std::move(fields));
  }
  return plain;
}

// How many problems a refusal names: each is a line of its own, and a last
// line, without a line end, counts them.
std::size_t problemsNamed(const std::string& message) {
  std::size_t lines = 0;
  for (const char c : message) lines += c == '\n';
  return lines;
}

// A refusal's lines, each a problem, then their count: no control
// character of a field may break them or reach a terminal.
void checkRefusal(const std::string& refusal, std::string_view text, std::string_view file) {
  for (const char c : refusal) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) {
      fault("a refusal with a control character",
            text,
            file,
            "  refusal = \"" + escaped(refusal) + "\"\n");
    }
  }
  if (!refusal.ends_with(" in the table") && !refusal.ends_with(": the table is empty")) {
    fault("a refusal that does not end in its count",
          text,
          file,
          "  refusal = \"" + escaped(refusal) + "\"\n");
  }
}

void checkWindowRules(std::string_view text, std::string_view file) {
  std::optional<std::vector<WindowRule>> rules;
  std::string refusal;
  try {
    rules = placing::loadWindowRules(pathOf(file));
  } catch (const placing::Failure& failure) {
    if (failure.kind() != placing::FailureKind::kBadRequest) {
      fault("a table of windows refused as a fault of the data", text, file, failure.what());
    }
    refusal = failure.what();
    checkRefusal(refusal, text, file);
  }
  if (rules) {
    for (const WindowRule& rule : *rules) {
      if (rule.code.empty() || rule.days == 0 || rule.days > placing::kEveryDay ||
          rule.window.start < 0 || rule.window.start >= rule.window.end ||
          rule.window.end > placing::kMinutesPerDay) {
        fault("a rule loaded that the rules refuse", text, file);
      }
    }
  }
  const PlainRows plain = plainRows(file, kWindowsHeader);
  if (!plain.applies) return;
  std::vector<WindowRule> expected;
  std::size_t problems = plain.headerSeen && !plain.headerRight ? 1 : 0;
  for (const auto& row : plain.rows) {
    if (row.size() != 4) {
      ++problems;
      continue;
    }
    const std::optional<WeekDays> days = modelDays(row[1]);
    const std::optional<int> start = startOf(row[2]);
    const std::optional<int> end = endOf(row[3]);
    if (row[0].empty() || !days || !start || !end || *start >= *end) {
      ++problems;
      continue;
    }
    expected.push_back({std::string(row[0]), *days, {*start, *end}});
  }
  if (!plain.headerSeen) {
    if (rules) fault("an empty table of windows loaded", text, file);
    return;
  }
  if (problems > 0) {
    if (rules || problemsNamed(refusal) != problems) {
      fault("a table of windows with " + std::to_string(problems) + " problems, not refused so",
            text,
            file,
            "  refusal = \"" + escaped(refusal) + "\"\n");
    }
    return;
  }
  if (!rules) fault("a good table of windows refused", text, file, refusal);
  bool same = rules->size() == expected.size();
  for (std::size_t i = 0; same && i < expected.size(); ++i) {
    const WindowRule& a = (*rules)[i];
    const WindowRule& b = expected[i];
    same = a.code == b.code && a.days == b.days && a.window == b.window;
  }
  if (!same) fault("not the rules the table's lines give", text, file);
}

// Five digits, 12345-6789 or nine digits, blanks and tabs around them: the
// five digits that decide, or nothing.
std::optional<std::string> zipWritten(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  const bool five = text.size() == 5 && allDigits(text);
  const bool dashed = text.size() == 10 && allDigits(text.substr(0, 5)) && text[5] == '-' &&
                      allDigits(text.substr(6));
  const bool nine = text.size() == 9 && allDigits(text);
  if (!five && !dashed && !nine) return std::nullopt;
  return std::string(text.substr(0, 5));
}

void checkPostalZones(std::string_view text, std::string_view file) {
  std::optional<placing::PostalZones> zones;
  std::string refusal;
  try {
    zones = placing::PostalZones::load(pathOf(file));
  } catch (const placing::Failure& failure) {
    refusal = failure.what();
    checkRefusal(refusal, text, file);
  }
  if (zones) {
    const std::string_view zone = zones->zoneOf(text);
    const std::optional<std::string> zip = zipWritten(text);
    if (!zone.empty() && !zip) fault("a zone for a text that is no ZIP code", text, file);
    if (zip && zones->zoneOf(*zip) != zone) {
      fault("a ZIP+4 code's zone is not its five digits'", text, file);
    }
  }
  const PlainRows plain = plainRows(file, kZipHeader);
  if (!plain.applies) return;
  std::map<std::string_view, std::string_view> expected;
  std::size_t problems = plain.headerSeen && !plain.headerRight ? 1 : 0;
  for (const auto& row : plain.rows) {
    if (row.size() != 2 || row[0].size() != 5 || !allDigits(row[0]) || row[1].empty() ||
        !expected.emplace(row[0], row[1]).second) {
      ++problems;
    }
  }
  if (!plain.headerSeen) {
    if (zones) fault("an empty table of ZIP codes loaded", text, file);
    return;
  }
  if (problems > 0) {
    if (zones || problemsNamed(refusal) != problems) {
      fault("a table of ZIP codes with " + std::to_string(problems) + " problems, not refused so",
            text,
            file,
            "  refusal = \"" + escaped(refusal) + "\"\n");
    }
    return;
  }
  if (!zones) fault("a good table of ZIP codes refused", text, file, refusal);
  if (zones->size() != expected.size()) fault("not as many ZIP codes as rows", text, file);
  for (const auto& [zip, zone] : expected) {
    const std::string five(zip);
    for (const std::string& written : {five, " " + five + "-0000\t", five + "1234"}) {
      if (zones->zoneOf(written) != zone) {
        fault("ZIP code " + written + " not given its row's zone", text, file);
      }
    }
  }
  const std::optional<std::string> zip = zipWritten(text);
  const auto found = zip ? expected.find(*zip) : expected.end();
  const std::string_view zone = found == expected.end() ? std::string_view() : found->second;
  if (zones->zoneOf(text) != zone) fault("not the zone the table gives the text", text, file);
}

}  // namespace
}  // namespace telgeo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo::fuzz;
  Cursor in(data, size);
  const std::uint8_t flags = in.byte();
  // The text in a buffer of its own size, so that a read past it is caught.
  const std::string taken = in.bytes(in.byte());
  const std::vector<char> buffer(taken.begin(), taken.end());
  const std::string_view text(buffer.data(), buffer.size());
  std::string file;
  if ((flags & 3) == 1) file = std::string(kWindowsHeader) + "\n";
  if ((flags & 3) == 2) file = std::string(kZipHeader) + "\n";
  file += in.rest();

  checkWindowAndDays(text);
  if (flags & 4) {
    checkPostalZones(text, file);
  } else {
    checkWindowRules(text, file);
  }
  return 0;
}
