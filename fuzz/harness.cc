/*
 * Runs whole tool runs inside the fuzzing process. A lazily made Setup holds a private directory
 * and high-numbered descriptors: memory files for the run's standard input and output, plus saved
 * copies of the real ones. placePair writes the index and data files into that directory.
 * runLookupInProcess redirects descriptors, changes directory and runs the lookup with a stop
 * handler that jumps back, then restores everything and checks that the harness's own descriptors
 * survived. Failures of the harness's own calls abort through fatal, and findings abort through
 * reportMismatch.
 */
#include "fuzz/harness.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <array>
#include <fstream>
#include <iterator>

#include "format/data_format.h"
#include "lookup/driver.h"
#include "runtime/command_line.h"
#include "runtime/run_error.h"
#include "tools/program/report.h"
#include "tools/tel-geo-build/build.h"

namespace telgeo::fuzz {
namespace {

[[noreturn]] void fatal(const char* what) {
  // Reads errno, so it must be called straight after the call that failed.
  std::fprintf(stderr, "fuzz harness: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

// Descriptors that the harness keeps for the whole process, moved high so
// that the run's own opens get the low numbers, as in a real process.
int keepHigh(int descriptor, const char* what) {
  if (descriptor < 0) fatal(what);
  // Gets the lowest free descriptor at or above 200, marked close-on-exec; closing the original
  // frees its low number again.
  const int high = fcntl(descriptor, F_DUPFD_CLOEXEC, 200);
  if (high < 0) fatal(what);
  close(descriptor);
  return high;
}

struct Setup {
  std::string directory;
  int directoryFd = -1;
  int startFd = -1;  // the working directory to come back to
  int outFd = -1;    // the run's standard output
  int inFd = -1;     // the run's standard input
  int savedOut = -1;
  int savedIn = -1;
};

void removePair(const Setup& setup) {
  // Errors are ignored: a file already missing is what is wanted.
  unlinkat(setup.directoryFd, format::kIndexFileName, 0);
  unlinkat(setup.directoryFd, format::kDataFileName, 0);
}

// F_GETFD fails on a number that is not open.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

Setup& setup() {
  // Never destroyed: the exit handler below, registered while it is being
  // made, would otherwise run after its destructor.
  static Setup& s = *new Setup([] {
    Setup made;
    // Whoever started us may have closed a standard descriptor (CI gives no
    // input); the run needs all three to be something.
    for (int fd = 0; fd <= 2; ++fd) {
      // open takes the lowest free number, and the loop goes upward, so a closed descriptor is
      // filled by exactly that number; getting any other number aborts.
      if (!isOpen(fd) && open("/dev/null", O_RDWR) != fd) fatal("reopen standard descriptor");
    }
    // Memory, not disk: every execution writes both files.
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/tel-geo-fuzz-XXXXXX";
    // mkdtemp rewrites the X's in the string itself, so `directory` holds the name it made.
    if (mkdtemp(pattern.data()) == nullptr) fatal("mkdtemp");
    made.directory = pattern;
    made.directoryFd = keepHigh(open(pattern.c_str(), O_RDONLY | O_DIRECTORY), "open temp dir");
    made.startFd = keepHigh(open(".", O_RDONLY | O_DIRECTORY), "open working dir");
    made.outFd = keepHigh(memfd_create("tel-geo-out", 0), "memfd_create");
    made.inFd = keepHigh(memfd_create("tel-geo-in", 0), "memfd_create");
    made.savedOut = keepHigh(dup(STDOUT_FILENO), "dup stdout");
    made.savedIn = keepHigh(dup(STDIN_FILENO), "dup stdin");
    // Runs only at exit, after the initialisation has finished, so calling setup() from the
    // handler returns this Setup.
    std::atexit([] {
      removePair(setup());
      rmdir(setup().directory.c_str());
    });
    return made;
  }());
  return s;
}

void writeAll(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    // pwrite may write less than asked, so the loop continues from where it stopped. Being
    // positional, it leaves the descriptor's offset alone.
    if (n <= 0) fatal("pwrite");
    done += static_cast<std::size_t>(n);
  }
}

void placeFile(const Setup& s, const char* name, bool present, std::string_view bytes,
               std::size_t offset) {
  if (!present) {
    if (unlinkat(s.directoryFd, name, 0) != 0 && errno != ENOENT) fatal("unlink");
    return;
  }
  const int fd = openat(s.directoryFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fatal("create pair file");
  // Setting the length first leaves the first `offset` bytes as a hole that reads as zeros: an
  // offset of 4096 with 10 bytes gives a 4106-byte file.
  if (ftruncate(fd, static_cast<off_t>(offset + bytes.size())) != 0) fatal("ftruncate");
  writeAll(fd, bytes, static_cast<off_t>(offset));
  close(fd);
}

void resetMemoryFile(int fd, std::string_view bytes) {
  if (ftruncate(fd, 0) != 0) fatal("ftruncate memfd");
  writeAll(fd, bytes, 0);
  // An earlier run's reads or writes may have moved the shared offset; rewinding lets the next run
  // read its input from the start.
  if (lseek(fd, 0, SEEK_SET) != 0) fatal("lseek memfd");
}

std::string readMemoryFile(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) fatal("fstat memfd");
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The size comes from fstat and the reads start at 0, whatever the descriptor's offset is.
    const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) fatal("pread memfd");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The run opens at most its two files; they take the lowest free numbers.
constexpr int kWatched = 4;
std::array<int, kWatched> lowestFreeDescriptors() {
  std::array<int, kWatched> free{};
  int found = 0;
  // The loop has no upper bound; it ends once four closed numbers have been found, scanning up
  // from 0.
  for (int fd = 0; found < kWatched; ++fd) {
    if (!isOpen(fd)) free[found++] = fd;
  }
  return free;
}

std::jmp_buf stopJump;
// Stays -1 when the lookup returns without a stop.
int stopStatus = -1;

[[noreturn]] void onStop(int status) {
  stopStatus = status;
  std::longjmp(stopJump, 1);
}

// Nothing with a destructor lives in this frame: the stop jumps back into it.
[[gnu::noinline]] int runCaught() {
  stopStatus = -1;
  if (setjmp(stopJump) == 0) {
    telgeo::runLookup();
  }
  return stopStatus;
}

}  // namespace

void placePair(const PairFiles& files) {
  Setup& s = setup();
  placeFile(s, format::kIndexFileName, files.hasIndex, files.index, 0);
  placeFile(s, format::kDataFileName, files.hasData, files.data, files.dataOffset);
}

const std::string& pairDirectory() { return setup().directory; }

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool builtPair(const std::string& table, std::string& index, std::string& data) {
  char directory[] = "/tmp/tel-geo-fuzz-build-XXXXXX";
  if (mkdtemp(directory) == nullptr) return false;
  const std::string tablePath = std::string(directory) + "/table.csv";
  // The table goes to a directory of its own, so the builder's output never touches the lookup's
  // pair.
  std::ofstream(tablePath, std::ios::binary) << table;
  placing::BuildOptions options;
  options.tablePath = tablePath;
  options.outputDirectory = directory;
  const bool built =
      placing::runProgram("tel-geo-build", [&] { return placing::runBuild(options); }) == 0;
  // Both outputs are read even when the build failed; a file that is not there reads as an empty
  // string.
  index = readFile(std::string(directory) + "/" + format::kIndexFileName);
  data = readFile(std::string(directory) + "/" + format::kDataFileName);
  for (const char* name : {"table.csv", format::kIndexFileName, format::kDataFileName}) {
    std::remove((std::string(directory) + "/" + name).c_str());
  }
  rmdir(directory);
  return built;
}

std::string captureOutput(void (*body)(void*), void* context) {
  Setup& s = setup();
  resetMemoryFile(s.outFd, {});
  // A close-on-exec copy of standard error, restored after the body runs.
  const int savedErr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (savedErr < 0 || null < 0) fatal("capture");
  if (dup2(s.outFd, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) fatal("dup2");
  close(null);
  body(context);
  // Standard output goes back to the process's original, not to whatever descriptor 1 held before
  // the call.
  if (dup2(s.savedOut, STDOUT_FILENO) < 0 || dup2(savedErr, STDERR_FILENO) < 0) fatal("dup2 back");
  close(savedErr);
  return readMemoryFile(s.outFd);
}

Outcome runLookupInProcess(const RunRequest& request, bool placeFiles) {
  Setup& s = setup();
  if (placeFiles) placePair(request.files);
  resetMemoryFile(s.inFd, request.input);
  resetMemoryFile(s.outFd, {});

  // argv starts with the program name and ends with a null pointer that argc leaves out.
  std::vector<const char*> argv{"tel-geo"};
  for (const std::string& arg : request.args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  struct sigaction savedInt {};
  struct sigaction savedPipe {};
  // The run may install its own handlers for these signals; they are put back afterwards.
  sigaction(SIGINT, nullptr, &savedInt);
  sigaction(SIGPIPE, nullptr, &savedPipe);
  // Taken before the redirections, so the numbers the run's own opens will get are known.
  const auto freeBefore = lowestFreeDescriptors();

  if (fchdir(s.directoryFd) != 0) fatal("fchdir");
  if (dup2(s.outFd, STDOUT_FILENO) < 0 || dup2(s.inFd, STDIN_FILENO) < 0) fatal("dup2");
  startCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
  setStopHandler(onStop);

  Outcome outcome;
  outcome.status = runCaught();

  setStopHandler(nullptr);
  // A stop skips the lookup's closes: whatever it opened is still open.
  for (int fd : freeBefore) {
    // Descriptors 0 and 1 are left to the restoring dup2 just below.
    if (fd > STDOUT_FILENO && isOpen(fd)) close(fd);
  }
  if (dup2(s.savedOut, STDOUT_FILENO) < 0 || dup2(s.savedIn, STDIN_FILENO) < 0) fatal("dup2 back");
  if (fchdir(s.startFd) != 0) fatal("fchdir back");
  sigaction(SIGINT, &savedInt, nullptr);
  sigaction(SIGPIPE, &savedPipe, nullptr);

  // The output is read before the report so that it shows what the run wrote.
  for (int fd : {s.directoryFd,
                 s.startFd,
                 s.outFd,
                 s.inFd,
                 s.savedOut,
                 s.savedIn,
                 static_cast<int>(STDERR_FILENO)}) {
    if (!isOpen(fd)) {
      outcome.output = readMemoryFile(s.outFd);
      reportMismatch("the run closed a descriptor it had not opened", request, outcome);
    }
  }
  outcome.output = readMemoryFile(s.outFd);
  return outcome;
}

std::string escaped(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    // Printable ASCII is kept except for the backslash and quote; every other byte becomes \xHH,
    // so a newline shows as \x0A.
    if (c >= 32 && c < 127 && c != '\\' && c != '"') {
      text += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      text += code;
    }
  }
  return text;
}

void reportMismatch(std::string_view what, const RunRequest& request, const Outcome& actual,
                    std::string_view expected) {
  std::fprintf(
      stderr, "\n==== tel-geo fuzz finding: %.*s\n", static_cast<int>(what.size()), what.data());
  for (std::size_t i = 0; i < request.args.size(); ++i) {
    // Numbered from 1, as in the run's argv.
    std::fprintf(stderr, "  argv[%zu] = \"%s\"\n", i + 1, escaped(request.args[i]).c_str());
  }
  std::fprintf(stderr, "  stdin    = \"%s\"\n", escaped(request.input).c_str());
  if (request.files.hasIndex) {
    std::fprintf(stderr, "  index    = \"%s\"\n", escaped(request.files.index).c_str());
  } else {
    std::fprintf(stderr, "  index    : none\n");
  }
  if (request.files.hasData) {
    std::fprintf(stderr,
                 "  data     = %zu zero bytes, then %zu bytes\n",
                 request.files.dataOffset,
                 request.files.data.size());
  } else {
    std::fprintf(stderr, "  data     : none\n");
  }
  std::fprintf(stderr,
               "  status   = %d\n  output   = \"%s\"\n",
               actual.status,
               escaped(actual.output).c_str());
  if (!expected.empty()) {
    std::fprintf(stderr, "  expected = %.*s\n", static_cast<int>(expected.size()), expected.data());
  }
  std::abort();
}

}  // namespace telgeo::fuzz
