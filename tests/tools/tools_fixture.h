// What the tools' tests share: tables written as text, the lookup's way of
// showing a location, and runs of the built programs.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "format/data_format.h"
#include "tests/support/process.h"
#include "tools/placing/location.h"

namespace telgeo::testing {

inline const std::string kTableHeader = "prefix,place,code\n";

inline std::string table(const std::vector<std::string>& rows) {
  std::string text = kTableHeader;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What follows " Location = " when the lookup shows a 12-character location
// given in code page bytes: a blank between the place and the code when
// characters 9 to 12 are all non-blank, as UTF-8.
inline std::string shownLocation(const std::string& twelve) {
  const auto blank = static_cast<char>(format::kBlank);
  const bool split = twelve.size() == format::kLocationLength &&
                     std::none_of(twelve.begin() + format::kPlaceLength - 2,
                                  twelve.end(),
                                  [blank](char c) { return c == blank; });
  const std::string laidOut =
      split ? twelve.substr(0, format::kPlaceLength) + " " + twelve.substr(format::kPlaceLength)
            : twelve;
  std::string utf8;
  placing::appendUtf8(utf8, laidOut);
  return utf8;
}

inline std::string lookupOutput(const std::string& shown) {
  return "\r\n Location = " + shown + "\r\n\r\n";
}

// The names in a directory, but "." and "..".
inline std::set<std::string> namesIn(const std::string& directory) {
  std::set<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

inline RunResult buildIn(const TempDir& dir, const std::string& tableText,
                         std::vector<std::string> args = {"table.csv"}) {
  writeFile(dir.file("table.csv"), tableText);
  return run(TELGEO_BUILD_PROGRAM, args, {.directory = dir.path()});
}

inline RunResult dumpIn(const TempDir& dir) {
  return run(TELGEO_DUMP_PROGRAM, {}, {.directory = dir.path()});
}

// Rows with distinct six-digit prefixes drawn at random, each with one of
// `places` texts; the same seed gives the same rows.
inline std::vector<std::string> randomRows(int rows, int places, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> keys(1000000);
  for (std::uint32_t k = 0; k < keys.size(); ++k) keys[k] = k;
  std::shuffle(keys.begin(), keys.end(), random);
  std::vector<std::string> result;
  for (int i = 0; i < rows; ++i) {
    char row[64];
    const unsigned place = static_cast<unsigned>(random()) % static_cast<unsigned>(places);
    std::snprintf(row,
                  sizeof row,
                  "%06u,Place %04u,%c%c",
                  keys[static_cast<std::size_t>(i)],
                  place,
                  'A' + place % 26,
                  'A' + place / 26 % 26);
    result.push_back(row);
  }
  return result;
}

}  // namespace telgeo::testing
