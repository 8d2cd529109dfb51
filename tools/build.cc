/*
 * Makes the lookup's pair of data files from a place table. It reads the table from a file or
 * standard input and reports each problem. It then assigns keys to prefixes, lays the locations
 * those keys use out in blocks, and encodes an index that gives each key its location's block
 * address. Every check comes before `replacePair`, so any problem leaves the output directory
 * untouched. `runBuild` turns a Failure or running out of memory into a report and the failure
 * status.
 */
#include "tools/build.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "lookup/data_format.h"
#include "tools/csv_table.h"
#include "tools/data_blocks.h"
#include "tools/index_records.h"
#include "tools/level_order.h"
#include "tools/pair_writer.h"
#include "tools/prefix_expansion.h"
#include "tools/report.h"

namespace telgeo::tools {
namespace {

// A table named "-" is read from standard input.
constexpr std::string_view kStandardInput = "-";

std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
  // e.g. counted(1, "key", "keys") gives "1 key", and counted(3, "key", "keys") gives "3 keys".
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string prefixDigits(const TableRow& row) {
  // Keeps only the last `row.prefixDigits` of the `kKeyDigits` digits that `keyDigits` gives, so
  // the warning shows the prefix as written.
  return keyDigits(row.prefix).substr(
      static_cast<std::size_t>(format::kKeyDigits - row.prefixDigits));
}

Table readNamedTable(const std::string& name) {
  const bool fromStandardInput = name == kStandardInput;
  // Standard input is used as it is and never closed; only a descriptor opened here is closed.
  const int descriptor =
      fromStandardInput ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) fail(describeSystemError(name, errno));
  const auto reportProblem = [&name](std::size_t line, const std::string& what) {
    report(name + ":" + std::to_string(line) + ": " + what);
  };
  // The descriptor is closed whether `readTable` returns or throws, and the exception then goes on
  // to `runBuild`.
  try {
    Table table = readTable(descriptor, name, reportProblem);
    if (!fromStandardInput) close(descriptor);
    return table;
  } catch (...) {
    if (!fromStandardInput) close(descriptor);
    throw;
  }
}

void build(const BuildOptions& options) {
  const std::string& name = options.tablePath;
  Table table = readNamedTable(name);
  std::size_t problems = table.problems;
  // An empty table counts as one more problem, so it too stops the build.
  if (table.rowsRead == 0) {
    report(name + ": the table has no rows");
    ++problems;
  }

  const KeyAssignment assignment = assignKeys(table.rows);
  // A prefix that gets no key is only a warning: it does not add to `problems`.
  for (std::size_t row : assignment.rowsWithoutKeys) {
    report(name + ":" + std::to_string(table.rows[row].line) + ": warning: prefix " +
           prefixDigits(table.rows[row]) +
           " gives no key, as longer prefixes take every key under it; its location is "
           "not stored");
  }
  if (problems > 0) {
    fail(name + ": " + counted(problems, "problem", "problems") + "; nothing written");
  }

  // One pass through the rows in key order, which is random order for them.
  std::vector<std::uint32_t> locationOfKey;
  locationOfKey.reserve(assignment.keys.size());
  for (std::uint32_t row : assignment.rowOfKey) locationOfKey.push_back(table.rows[row].location);
  // Only locations that some key points at are marked, and `storedCount` counts them.
  std::vector<bool> stored(table.locations.size(), false);
  for (std::uint32_t location : locationOfKey) stored[location] = true;
  const DataBlocks blocks = layOutBlocks(table.locations, stored);
  const std::size_t storedCount =
      static_cast<std::size_t>(std::count(stored.begin(), stored.end(), true));
  // The block limit is checked before anything is written, so a table that is too large also
  // leaves the old pair in place.
  if (blocks.blockCount > format::kMaxBlocks) {
    fail(name + ": " + counted(storedCount, "location needs", "locations need") + " " +
         std::to_string(blocks.blockCount) + " blocks, but the data file holds at most " +
         std::to_string(format::kMaxBlocks) + "; nothing written");
  }

  std::vector<format::EntryAddress> addresses;
  addresses.reserve(assignment.keys.size());
  // The addresses follow key order, matching `assignment.keys`, so `encodeIndex` pairs key i with
  // address i.
  for (std::uint32_t location : locationOfKey) addresses.push_back(blocks.addresses[location]);
  const std::string index = encodeIndex(assignment.keys, addresses);
  // Reached only after every check has passed.
  replacePair(options.outputDirectory, index, blocks.bytes);

  report(counted(assignment.keys.size(), "key", "keys") + ", " +
         counted(storedCount, "location", "locations") + ", " +
         counted(static_cast<std::size_t>(blocks.blockCount), "block", "blocks") +
         ", tree depth " + std::to_string(treeDepth(assignment.keys.size())));
}

}  // namespace

// Only Failure and bad_alloc are caught; both give kExitFailure, and any other exception goes on
// to the caller.
int runBuild(const BuildOptions& options) {
  try {
    build(options);
    return kExitSuccess;
  } catch (const Failure& failure) {
    report(failure.what());
  } catch (const std::bad_alloc&) {
    report("out of memory; nothing written");
  }
  return kExitFailure;
}

}  // namespace telgeo::tools
