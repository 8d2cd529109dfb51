// tel-geo-batch's progress line and summary fitted to a terminal's width:
// what gives way first, and that nothing ever takes the last column.
#include "tools/program/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace telgeo::placing {
namespace {

constexpr std::string_view kHead = "tel-geo-batch: ";
constexpr std::string_view kEllipsis = "\u2026";

const ProgressFigures kUnderWay{"45%", "1,234,567 numbers", "3 min 5 s left", "98,765 a second"};
// At the end of a file there is no time left to tell.
const ProgressFigures kAtTheEnd{"100%", "1,234,567 numbers", "", "98,765 a second"};

const std::string kLongName = "/srv/exports/2024/customers-north-region.csv";
const std::string kShortName = "a.txt";
// Two- and three-byte characters, each one column.
const std::string kAccentedName = "Donn\u00E9es/\u00E9t\u00E9/clients-de-Montr\u00E9al-\u20AC.csv";

std::size_t columnsOf(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// Whether `utf8` is whole characters: no sequence cut at either end.
bool wholeCharacters(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if ((lead & 0xC0) == 0x80) return false;
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > utf8.size()) return false;
    at += length;
  }
  return true;
}

// What a progress line shows of the name: all of it, or what follows the
// ellipsis up to the blank before the figures; empty when it shows none.
std::string_view shownOfTheName(std::string_view line, std::string_view name) {
  if (line.find(name) != std::string_view::npos) return name;
  const std::size_t ellipsis = line.find(kEllipsis);
  if (ellipsis == std::string_view::npos) return {};
  const std::size_t start = ellipsis + kEllipsis.size();
  return line.substr(start, line.find(' ', start) - start);
}

std::string fitted(std::string_view name, const ProgressFigures& figures, std::size_t columns) {
  return fitProgressLine(kHead, name, figures, columns);
}

TEST(ProgressLine, GivesWayInOrderAsTheTerminalNarrows) {
  struct Case {
    std::size_t columns;
    const std::string& name;
    const ProgressFigures& figures;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {200,
       kLongName,
       kUnderWay,
       "tel-geo-batch: /srv/exports/2024/customers-north-region.csv 45%, 1,234,567 numbers, "
       "3 min 5 s left, 98,765 a second"},
      // The rate goes before the name is cut below a dozen characters.
      {80,
       kLongName,
       kUnderWay,
       "tel-geo-batch: \u2026stomers-north-region.csv 45%, 1,234,567 numbers, 3 min 5 s left"},
      {80,
       kShortName,
       kUnderWay,
       "tel-geo-batch: a.txt 45%, 1,234,567 numbers, 3 min 5 s left, 98,765 a second"},
      {80,
       kAccentedName,
       kUnderWay,
       "tel-geo-batch: \u2026lients-de-Montr\u00E9al-\u20AC.csv 45%, 1,234,567 numbers, "
       "3 min 5 s left"},
      // The name gives way further, not the estimate.
      {60,
       kLongName,
       kUnderWay,
       "tel-geo-batch: \u2026.csv 45%, 1,234,567 numbers, 3 min 5 s left"},
      {60,
       kAccentedName,
       kUnderWay,
       "tel-geo-batch: \u2026.csv 45%, 1,234,567 numbers, 3 min 5 s left"},
      {60, kShortName, kUnderWay, "tel-geo-batch: a.txt 45%, 1,234,567 numbers, 3 min 5 s left"},
      // Without an estimate, the rate is still what goes first.
      {60,
       kLongName,
       kAtTheEnd,
       "tel-geo-batch: \u2026rs-north-region.csv 100%, 1,234,567 numbers"},
      {50,
       kAccentedName,
       kAtTheEnd,
       "tel-geo-batch: \u2026\u00E9al-\u20AC.csv 100%, 1,234,567 numbers"},
      {50, kShortName, kAtTheEnd, "tel-geo-batch: a.txt 100%, 1,234,567 numbers"},
      // The share and the count outlast everything else.
      {50, kLongName, kUnderWay, "tel-geo-batch: 45%, 1,234,567 numbers"},
      {40, kLongName, kUnderWay, "tel-geo-batch: 45%, 1,234,567 numbers"},
      {40, kShortName, kAtTheEnd, "tel-geo-batch: 100%, 1,234,567 numbers"},
      // At the very last the line is cut.
      {30, kAccentedName, kUnderWay, "tel-geo-batch: 45%, 1,234,567"},
      {20, kShortName, kAtTheEnd, "tel-geo-batch: 100%"},
      {10, kLongName, kUnderWay, "tel-geo-b"},
      {1, kLongName, kUnderWay, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitted(c.name, c.figures, c.columns), c.expected)
        << c.columns << " columns, " << c.name;
  }
}

// Every width from none to wide, for each name: the line never takes the
// terminal's last column, never cuts a character, and what it shows obeys
// the order of giving way whatever the width.
TEST(ProgressLine, FitsEveryWidthAndKeepsTheOrderOfGivingWay) {
  const std::string kept = "45%, 1,234,567 numbers";
  for (const std::string& name : {kLongName, kShortName, kAccentedName}) {
    for (std::size_t columns = 0; columns <= 200; ++columns) {
      const std::string line = fitted(name, kUnderWay, columns);
      const std::string context = std::to_string(columns) + " columns: " + line;
      EXPECT_LE(columnsOf(line), columns > 0 ? columns - 1 : 0) << context;
      EXPECT_TRUE(wholeCharacters(line)) << context;
      if (columns > columnsOf(kHead) + kept.size()) {
        EXPECT_TRUE(line.starts_with(std::string(kHead))) << context;
        EXPECT_NE(line.find(kept), std::string::npos) << context;
      }
      const bool rate = line.find(kUnderWay.rate) != std::string::npos;
      const bool left = line.find(kUnderWay.left) != std::string::npos;
      const std::string_view nameShown = shownOfTheName(line, name);
      EXPECT_TRUE(name.ends_with(nameShown)) << context;
      if (rate) {
        EXPECT_TRUE(left) << context;
        EXPECT_GE(columnsOf(nameShown), std::min<std::size_t>(12, columnsOf(name))) << context;
      }
      if (!nameShown.empty()) {
        EXPECT_TRUE(left) << context;
      }
    }
  }
}

TEST(RunSummary, GroupsDigitsAndRoundsTheTime) {
  struct Case {
    std::uint64_t found, notFound, invalid;
    double seconds;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {900000,
       50000,
       50000,
       0.214,
       "1,000,000 numbers placed: 900,000 found, 50,000 not-found, 50,000 invalid, in 0.21 s"},
      {0, 0, 0, 0, "0 numbers placed: 0 found, 0 not-found, 0 invalid, in 0.00 s"},
      {999, 1, 0, 59.996, "1,000 numbers placed: 999 found, 1 not-found, 0 invalid, in 60.00 s"},
      {12345678,
       100,
       10,
       3.5,
       "12,345,788 numbers placed: 12,345,678 found, 100 not-found, 10 invalid, in 3.50 s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runSummary(c.found, c.notFound, c.invalid, c.seconds), c.expected);
  }
}

// Lines of the summary, without their line feeds.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  lines.emplace_back(text);
  return lines;
}

TEST(RunSummary, BreaksIntoLinesThatFitTheTerminal) {
  const std::string summary = std::string(kHead) + runSummary(900000, 50000, 50000, 0.214);
  struct Case {
    std::size_t columns;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {200, {summary}},
      {100, {summary}},
      {99,
       {"tel-geo-batch: 1,000,000 numbers placed: 900,000 found, 50,000 not-found, 50,000 invalid,",
        "  in 0.21 s"}},
      {80,
       {"tel-geo-batch: 1,000,000 numbers placed: 900,000 found, 50,000 not-found,",
        "  50,000 invalid, in 0.21 s"}},
      {60,
       {"tel-geo-batch: 1,000,000 numbers placed: 900,000 found,",
        "  50,000 not-found, 50,000 invalid, in 0.21 s"}},
      {40,
       {"tel-geo-batch:",
        "  1,000,000 numbers placed:",
        "  900,000 found, 50,000 not-found,",
        "  50,000 invalid, in 0.21 s"}},
      // Too narrow for "1,000,000 numbers placed:" with its indent: the
      // terminal wraps that piece, and the others still fit.
      {20,
       {"tel-geo-batch:",
        "  1,000,000 numbers placed:",
        "  900,000 found,",
        "  50,000 not-found,",
        "  50,000 invalid,",
        "  in 0.21 s"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linesOf(fitSummary(summary, c.columns)), c.expected) << c.columns << " columns";
  }
  // Whatever the width, the words are all there, in order.
  for (std::size_t columns = 0; columns <= 120; ++columns) {
    std::string joined;
    for (const std::string& line : linesOf(fitSummary(summary, columns))) {
      if (!joined.empty()) {
        joined += ' ';
        joined += std::string_view(line).substr(2);
      } else {
        joined += line;
      }
    }
    EXPECT_EQ(joined, summary) << columns << " columns";
  }
}

}  // namespace
}  // namespace telgeo::placing
