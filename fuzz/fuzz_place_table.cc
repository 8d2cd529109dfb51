// The builder's table reading over arbitrary text.  Input: a flags byte (bit
// 0: put the header line in front; bits 1 to 7 plus one: the size of the
// pieces for the second reading), then the table's bytes.  The table must
// come out the same however it is cut into pieces, its rows must keep every
// documented rule, and writing the rows back as CSV must read back as the
// same rows with no problem.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/model.h"
#include "runtime/cp437.h"
#include "tools/tables/lookup_table.h"

namespace telgeo::fuzz {
namespace {

using placing::LookupTable;

struct Reading {
  LookupTable table;
  std::vector<std::pair<std::size_t, std::string>> problems;
};

// Feeds the reader slices of `piece` bytes, the last one possibly shorter: 7 bytes with a piece of
// 3 go in as 3, 3 and 1. A piece of `text.size() + 1` gives one feed of the whole text, or none
// when it is empty. A piece of 0 would never shorten `text`, so the loop would not end.
Reading readInPieces(std::string_view text, std::size_t piece) {
  Reading reading;
  placing::LookupTableReader reader;
  while (!text.empty()) {
    const std::string_view part = text.substr(0, piece);
    reader.feed(part);
    text.remove_prefix(part.size());
  }
  reading.table = reader.finish();
  // The problems are copied as (line, message) pairs so that two readings compare with `!=` and
  // print without the table's own problem type.
  for (const auto& problem : reading.table.problems) {
    reading.problems.emplace_back(problem.line, problem.what);
  }
  return reading;
}

// Prints the finding and aborts so the fuzzer keeps the input. With a reading, it also lists every
// problem and every kept row with its location's bytes escaped.
[[noreturn]] void fault(const std::string& what, std::string_view text,
                        const Reading* reading = nullptr) {
  std::fprintf(stderr,
               "\n==== tel-geo fuzz finding: %s\n  table = \"%s\"\n",
               what.c_str(),
               escaped(text).c_str());
  if (reading != nullptr) {
    for (const auto& [line, message] : reading->problems) {
      std::fprintf(stderr, "  line %zu: %s\n", line, message.c_str());
    }
    for (const auto& row : reading->table.rows) {
      // `at()` checks the index, so a row whose location index is out of range throws here rather
      // than reading past the vector.
      const auto& location = reading->table.locations.at(row.location);
      std::fprintf(stderr,
                   "  row at line %zu: prefix %u (%d digits) \"%s\"\n",
                   row.line,
                   static_cast<unsigned>(row.prefix),
                   row.prefixDigits,
                   escaped(std::string(location.begin(), location.end())).c_str());
    }
  }
  std::abort();
}

bool sameReading(const Reading& a, const Reading& b) {
  if (a.problems != b.problems || a.table.rowsRead != b.table.rowsRead ||
      a.table.locations != b.table.locations || a.table.rows.size() != b.table.rows.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.table.rows.size(); ++k) {
    const auto& x = a.table.rows[k];
    const auto& y = b.table.rows[k];
    // Every field of a row is compared, including the line it came from, so pieces that shift a
    // row onto another line count as another table.
    if (x.line != y.line || x.prefix != y.prefix || x.prefixDigits != y.prefixDigits ||
        x.location != y.location) {
      return false;
    }
  }
  return true;
}

// The bound a prefix of that many digits must stay under: 3 gives 1000, allowing 000 to 999. It is
// only reached for 3 to 6 digits, well inside 32 bits.
std::uint32_t powerOfTen(int exponent) {
  std::uint32_t value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

// The UTF-8 that the table holds for a storable code page byte.
void appendGlyph(std::string& out, std::uint8_t byte) {
  // Bytes below 0x80 are their own ASCII character; the others go through the code page's glyph
  // table.
  appendUtf8(out, byte < 0x80 ? byte : cp437::kGlyphs[byte]);
}

void appendQuoted(std::string& out, const std::string& utf8) {
  out += '"';
  for (char c : utf8) {
    // CSV quoting doubles each quote, so ab"c is written as "ab""c".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The good rows written back as a table, every field quoted.
std::string rewritten(const LookupTable& table) {
  std::string out = "prefix,place,code\n";
  for (const auto& row : table.rows) {
    const auto& location = table.locations[row.location];
    char prefix[16];
    // `%0*u` pads with zeros to the row's digit count, so prefix 42 with 4 digits is written as
    // 0042 and keeps the length the number alone loses.
    std::snprintf(
        prefix, sizeof prefix, "%0*u", row.prefixDigits, static_cast<unsigned>(row.prefix));
    std::size_t placeLength = 10;
    while (placeLength > 0 && location[placeLength - 1] == ' ') --placeLength;
    std::string place;
    std::string code;
    for (std::size_t i = 0; i < placeLength; ++i) appendGlyph(place, location[i]);
    for (std::size_t i = 10; i < 12; ++i) appendGlyph(code, location[i]);
    out += prefix;
    out += ',';
    appendQuoted(out, place);
    out += ',';
    appendQuoted(out, code);
    out += '\n';
  }
  return out;
}

void checkRules(const Reading& reading, std::string_view text) {
  const LookupTable& table = reading.table;
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (const auto& problem : reading.problems) {
    if (problem.first < 1 || problem.first > lines)
      fault("a problem at a line the table lacks", text, &reading);
  }
  // The first test also keeps the subtraction from wrapping. If 5 rows were read and 3 kept, at
  // least 2 problems must have been told.
  if (table.rowsRead < table.rows.size() ||
      table.problems.size() < table.rowsRead - table.rows.size()) {
    fault("more rows than were read, or a bad row with no problem told", text, &reading);
  }
  // Keyed by digit count and value, so 0123 (4 digits) and 123 (3 digits) are different prefixes.
  std::set<std::pair<int, std::uint32_t>> prefixes;
  std::size_t lastLine = 1;  // the header's
  std::uint32_t nextNewLocation = 0;
  for (const auto& row : table.rows) {
    if (row.line <= lastLine || row.line > lines)
      fault("rows not on ascending lines after the header", text, &reading);
    lastLine = row.line;
    if (row.prefixDigits < 3 || row.prefixDigits > 6 ||
        row.prefix >= powerOfTen(row.prefixDigits)) {
      fault("a prefix that is not 3 to 6 digits", text, &reading);
    }
    if (!prefixes.insert({row.prefixDigits, row.prefix}).second)
      fault("a prefix given twice kept twice", text, &reading);
    // A row may reuse any earlier location or take exactly the next new index: 0, 0, 1, 0, 2
    // passes, while 0, 2 fails at the 2.
    if (row.location > nextNewLocation || row.location >= table.locations.size()) {
      fault("locations not in order of first use", text, &reading);
    }
    if (row.location == nextNewLocation) ++nextNewLocation;
  }
  if (nextNewLocation != table.locations.size()) fault("a location no row uses", text, &reading);
  std::set<placing::Location> distinct(table.locations.begin(), table.locations.end());
  if (distinct.size() != table.locations.size()) fault("a location kept twice", text, &reading);
  for (const auto& location : table.locations) {
    for (std::uint8_t byte : location) {
      // A stored byte must lie from 32 to 240 and must not be 127.
      if (byte < 32 || byte > 240 || byte == 127)
        fault("a location with a byte it cannot hold", text, &reading);
    }
  }
}

}  // namespace
}  // namespace telgeo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telgeo::fuzz;
  if (size == 0) return 0;
  std::string text = (data[0] & 1) ? "prefix,place,code\n" : "";
  text.append(reinterpret_cast<const char*>(data + 1), size - 1);
  // Bit 0 chooses the header and the upper seven bits plus one give a piece of 1 to 128 bytes: a
  // flags byte of 0x07 adds the header and cuts into 4-byte pieces.
  const std::size_t piece = (data[0] >> 1) + 1;

  const Reading whole = readInPieces(text, text.size() + 1);
  const Reading pieces = readInPieces(text, piece);
  if (!sameReading(whole, pieces)) {
    fault(
        "read in pieces of " + std::to_string(piece) + " bytes it is another table", text, &pieces);
  }
  // Only the whole reading is checked against the rules, since the piecewise one was just shown to
  // equal it.
  checkRules(whole, text);

  if (whole.table.rows.empty()) return 0;
  const std::string again = rewritten(whole.table);
  const Reading reread = readInPieces(again, again.size() + 1);
  // The reread must keep every row it reads and tell no problem. Rows are then matched by prefix,
  // digit count and location bytes, not by line or location index, because the header and dropped
  // rows shift both.
  bool same = reread.problems.empty() && reread.table.rows.size() == whole.table.rows.size() &&
              reread.table.rowsRead == whole.table.rows.size();
  for (std::size_t k = 0; same && k < whole.table.rows.size(); ++k) {
    const auto& x = whole.table.rows[k];
    const auto& y = reread.table.rows[k];
    same = x.prefix == y.prefix && x.prefixDigits == y.prefixDigits &&
           whole.table.locations[x.location] == reread.table.locations[y.location];
  }
  if (!same)
    fault("its good rows, written back, read as other rows: \"" + escaped(again) + "\"",
          text,
          &reread);
  return 0;
}
