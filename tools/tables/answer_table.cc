#include "tools/tables/answer_table.h"

#include <utility>
#include <vector>

#include "tools/placing/failure.h"
#include "tools/placing/file_descriptor.h"

namespace telgeo::tools {

Placer loadPlacer(const std::string& path) {
  const FileDescriptor file = openForReading(path);
  Table table = readTable(file.get(), path, TableKind::kWholeAnswers);
  std::string problems;
  for (const TableProblem& problem : table.problems) {
    problems += path + ":" + std::to_string(problem.line) + ": " + problem.what + '\n';
  }
  if (table.rowsRead == 0 && table.problems.empty()) fail(path + ": the table has no rows");
  if (!table.problems.empty()) {
    fail(problems + path + ": " + std::to_string(table.problems.size()) +
         (table.problems.size() == 1 ? " problem" : " problems") + " in the table; nothing placed");
  }
  return placerOf(std::move(table));
}

Placer placerOf(Table&& table) {
  std::vector<PrefixAnswer> rows;
  rows.reserve(table.rows.size());
  for (const TableRow& row : table.rows) {
    rows.push_back({row.prefix, static_cast<int>(row.prefixDigits), row.location});
  }
  return Placer(rows, std::move(table.answers));
}

}  // namespace telgeo::tools
