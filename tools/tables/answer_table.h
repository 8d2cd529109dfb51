// The batch's data: a table of whole answers (tools/tables/place_table.h),
// read and checked row by row before anything is placed from it.
#pragma once

#include <string>
#include <string_view>

#include "tools/placing/placer.h"
#include "tools/tables/place_table.h"

namespace telgeo::tools {

// The table's name in a data directory: the build tree, the installed share
// directory, or one given with -d.
inline constexpr std::string_view kAnswerTableName = "tel-geo-answers.csv";

// Reads the table at `path` ("-" is not standard input here: it is a data
// file).  A table with any problem, or without rows, is a Failure whose
// lines name each problem as "PATH:LINE: what" and end with a count; so is
// a file that cannot be read.
Placer loadPlacer(const std::string& path);

// The Placer of a table of whole answers read without problems; its answers
// move into the Placer.
Placer placerOf(Table&& table);

}  // namespace telgeo::tools
