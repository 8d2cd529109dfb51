/*
 * Turns a place table into the index and data file pair. runBuild reads the table through
 * readNamedTable, which reports each bad row, and counts problems, an empty table among them. It
 * warns about rows whose keys longer prefixes all took, and stops before writing if any problem
 * was counted. It then marks the locations that some key reaches, lays those out in blocks and
 * refuses too many blocks. Last, it encodes the index from the keys and their block addresses,
 * hands both files to replacePair and reports the totals.
 */
#include "tools/tel-geo-build/build.h"

#include <unistd.h>

#include <algorithm>

#include "format/data_format.h"
#include "tools/placing/data_blocks.h"
#include "tools/placing/file_descriptor.h"
#include "tools/placing/index_records.h"
#include "tools/placing/level_order.h"
#include "tools/program/options.h"
#include "tools/program/report.h"
#include "tools/tables/lookup_table.h"
#include "tools/tel-geo-build/pair_writer.h"
#include "tools/tel-geo-build/prefix_expansion.h"

namespace telgeo::placing {
namespace {

// The singular is used for exactly one, the plural otherwise: 0 gives "0 problems", 1 gives "1
// problem".
std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

// Keeps the last prefixDigits characters of the key's digits: with six key digits, a four-digit
// prefix is cut from position 2 on.
std::string prefixDigits(const LookupRow& row) {
  return keyDigits(row.prefix)
      .substr(static_cast<std::size_t>(format::kKeyDigits - row.prefixDigits));
}

// The table is returned with its problems still in it, so the caller can count them after each has
// been reported as NAME:LINE: what.
LookupTable readNamedTable(const std::string& name) {
  LookupTable table;
  if (name == kStandardInput) {
    table = readLookupTable(STDIN_FILENO, name);
  } else {
    const FileDescriptor file = openForReading(name);
    table = readLookupTable(file.get(), name);
  }
  for (const TableProblem& problem : table.problems) {
    report(name + ":" + std::to_string(problem.line) + ": " + problem.what);
  }
  return table;
}

}  // namespace

int runBuild(const BuildOptions& options) {
  const std::string& name = options.tablePath;
  LookupTable table = readNamedTable(name);
  // Row problems and an empty table are counted alike; either one keeps anything from being
  // written.
  std::size_t problems = table.problems.size();
  if (table.rowsRead == 0) {
    report(name + ": the table has no rows");
    ++problems;
  }

  const KeyAssignment assignment = assignKeys(table.rows);
  // Rows without keys are warnings only: they never add to `problems`.
  for (std::size_t row : assignment.rowsWithoutKeys) {
    report(name + ":" + std::to_string(table.rows[row].line) + ": warning: prefix " +
           prefixDigits(table.rows[row]) +
           " gives no key, as longer prefixes take every key under it; its location is "
           "not stored");
  }
  // This fails before replacePair is reached, so the old pair stays untouched.
  if (problems > 0) {
    fail(name + ": " + counted(problems, "problem", "problems") + "; nothing written");
  }

  // One pass through the rows in key order, which is random order for them.
  std::vector<std::uint32_t> locationOfKey;
  locationOfKey.reserve(assignment.keys.size());
  // locationOfKey[i] is the location of the row that owns assignment.keys[i], so it runs parallel
  // to the keys.
  for (std::uint32_t row : assignment.rowOfKey) locationOfKey.push_back(table.rows[row].location);
  // A location is marked only when some key reaches it; one used only by keyless rows, or by none,
  // stays unmarked in the mask given to layOutBlocks.
  std::vector<bool> stored(table.locations.size(), false);
  for (std::uint32_t location : locationOfKey) stored[location] = true;
  const DataBlocks blocks = layOutBlocks(table.locations, stored);
  const std::size_t storedCount =
      static_cast<std::size_t>(std::count(stored.begin(), stored.end(), true));
  // Checked before any file is written, so an oversized table also leaves the old pair as it was.
  if (blocks.blockCount > format::kMaxBlocks) {
    fail(name + ": " + counted(storedCount, "location needs", "locations need") + " " +
         std::to_string(blocks.blockCount) + " blocks, but the data file holds at most " +
         std::to_string(format::kMaxBlocks) + "; nothing written");
  }

  std::vector<format::EntryAddress> addresses;
  addresses.reserve(assignment.keys.size());
  // blocks.addresses is indexed by location, which maps each key through its location to its
  // entry's address.
  for (std::uint32_t location : locationOfKey) addresses.push_back(blocks.addresses[location]);
  const std::string index = encodeIndex(assignment.keys, addresses);
  replacePair(options.outputDirectory, index, blocks.bytes);

  report(counted(assignment.keys.size(), "key", "keys") + ", " +
         counted(storedCount, "location", "locations") + ", " +
         counted(static_cast<std::size_t>(blocks.blockCount), "block", "blocks") + ", tree depth " +
         std::to_string(treeDepth(assignment.keys.size())));
  return kExitSuccess;
}

}  // namespace telgeo::placing
