// One whole lookup run inside the fuzzing process: its files in a private
// directory, its standard input and output on memory files, and its stop
// caught through the stop seam instead of ending the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telgeo::fuzz {

struct PairFiles {
  bool hasIndex = false;
  bool hasData = false;
  std::string index;
  // The data file is `dataOffset` zero bytes (a hole) and then `data`, so that
  // a short input can reach far blocks.
  std::string data;
  std::size_t dataOffset = 0;
};

struct RunRequest {
  std::vector<std::string> args;  // argv[1...]; each ends at its first NUL
  std::string input;              // the whole of standard input
  PairFiles files;
};

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs telgeo::runLookup() once and returns how it ended.  Leaves the process
// as it found it: working directory, descriptors 0 and 1, SIGINT and SIGPIPE
// handling, and no descriptor of the run left open.  Aborts if the run closed
// a descriptor that it did not open.  Without `placeFiles` the pair placed by
// the last call (or by placePair) is used as it is.
Outcome runLookupInProcess(const RunRequest& request, bool placeFiles = true);

// Writes the pair into the private directory, or removes what is missing.
void placePair(const PairFiles& files);

// The private directory where the pair lies.
const std::string& pairDirectory();

// The pair that tel-geo-build makes from the place table `table`; false if
// it makes none.
bool builtPair(const std::string& table, std::string& index, std::string& data);

// Runs `body` with standard output on a memory file and standard error on
// /dev/null, and returns what it wrote to standard output.
std::string captureOutput(void (*body)(void*), void* context);

// Prints what went wrong, with the run's request and outcome, and aborts.
[[noreturn]] void reportMismatch(std::string_view what, const RunRequest& request,
                                 const Outcome& actual, std::string_view expected = {});

// Bytes shown with C escapes, for reports.
std::string escaped(std::string_view bytes);

}  // namespace telgeo::fuzz
