// Running the built programs for end-to-end tests: in a temporary directory,
// with bytes on standard input, or on a pseudo-terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telgeo::testing {

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);  // empty if it cannot be read
bool fileExists(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or -1 when a signal ended the program
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string directory;      // where it runs; the current directory if empty
  std::string input;          // its whole standard input
  std::string outputPath;     // standard output goes to this file instead (e.g. /dev/full)
  bool closedOutput = false;  // standard output is a pipe whose reader has gone
  bool unprivileged = false;  // run as "nobody" when the tests run as root, so
                              // that file permissions apply to the program
  int openFileLimit = 0;      // if set, the most descriptors it may have open
};

// The user id an unprivileged run takes.
inline constexpr unsigned kNobody = 65534;

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// A program on a pseudo-terminal: what it writes, and keys typed to it.
class Terminal {
 public:
  // A terminal of 25 rows and `columns` columns.
  Terminal(const std::string& program, const std::vector<std::string>& args,
           const std::string& directory, unsigned short columns = 80);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Reads until the screen text so far contains `needle` or `timeoutMs` has
  // passed; returns whether it appeared.
  bool waitFor(std::string_view needle, int timeoutMs = 5000);
  void type(std::string_view keys);
  // Waits for the program to end (reading all it writes); its exit status,
  // or -1 when a signal ended it.
  int finish(int timeoutMs = 5000);
  const std::string& screen() const { return screen_; }

 private:
  bool readSome(int timeoutMs);
  int master_ = -1;
  int pid_ = -1;
  std::string screen_;
};

}  // namespace telgeo::testing
