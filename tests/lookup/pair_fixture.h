// Data pairs for the lookup's tests, written byte by byte so that each test
// shows exactly what the files hold, damage included, and the lookup run on
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/data_format.h"
#include "tests/support/pair_bytes.h"
#include "tests/support/process.h"

namespace telgeo::testing {

inline void writePair(const TempDir& dir, const std::string& index, const std::string& data) {
  writeFile(dir.file(format::kIndexFileName), index);
  writeFile(dir.file(format::kDataFileName), data);
}

inline RunResult lookUp(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& input = "") {
  return run(TELGEO_LOOKUP_PROGRAM, args, {.directory = dir.path(), .input = input});
}

// What a found lookup prints, off a terminal.
inline std::string locationLines(const std::string& shown) {
  return "\r\n Location = " + shown + "\r\n\r\n";
}

inline const std::string kNotFoundLines = "\r\n Not Found in Index File \r\n";

}  // namespace telgeo::testing
