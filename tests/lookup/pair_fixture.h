// Data pairs for the lookup's tests, written byte by byte so that each test
// shows exactly what the files hold, damage included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lookup/data_format.h"
#include "tests/support/process.h"

namespace telgeo::testing {

// One 6-byte index record with a well-formed key: `digits` is six digits.
inline std::string indexRecord(const std::string& digits, int block, int entry) {
  std::string record(1, static_cast<char>(format::kKeySize));
  for (int i = 0; i < format::kKeySize; ++i) {
    record += static_cast<char>(format::packDigitPair(digits[2 * i] - '0', digits[2 * i + 1] - '0'));
  }
  const auto address = format::encodeEntryAddress({block, entry});
  record += static_cast<char>(address[0]);
  record += static_cast<char>(address[1]);
  return record;
}

// One entry of a data block: its length byte, then its code bytes.
inline std::string entry(const std::string& codeBytes) {
  return std::string(1, static_cast<char>(codeBytes.size())) + codeBytes;
}

// A whole block: the entries, then zeros up to the block size.
inline std::string block(const std::string& entries) {
  std::string bytes = entries;
  bytes.resize(format::kBlockSize, '\0');
  return bytes;
}

}  // namespace telgeo::testing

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
