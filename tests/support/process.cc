/*
 * Runs a built program for an end-to-end test, either over three pipes or on a pseudo-terminal,
 * and collects what it writes. run forks, rewires the child's standard streams, applies the
 * options' limits and identity, and then execs through execute. Meanwhile the parent polls output,
 * error and the input it feeds until all three are closed, then reaps the child and decodes its
 * status. Terminal keeps a pty master and a pid: waitFor and finish read through readSome into
 * screen_, and finish clears pid_ so the destructor kills only a program still running.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace telgeo::testing {
namespace {

// Called only in the forked child: a failed chdir or execv exits with 127, so the parent sees an
// exit status rather than a second copy of the test running on.
[[noreturn]] void execute(const std::string& program, const std::vector<std::string>& args,
                          const std::string& directory) {
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
  // Only standard input, output and error: whatever else the test runner
  // holds open is not the program's, and would change what it may open.
  close_range(3, ~0U, 0);
  // argv[0] is the program path itself, then each argument, then the null that execv needs to find
  // the end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Leaves both outputs untouched when the process neither exited nor was signalled, so callers
// start them at -1 and 0.
void decodeStatus(int waitStatus, int& status, int& signal) {
  if (WIFEXITED(waitStatus)) {
    status = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    status = -1;
    signal = WTERMSIG(waitStatus);
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the six Xs in place, so pattern
  // ends up holding the directory it made.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tel-geo-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken the write bit away; give it back so all can go.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    chmod(entry.path().c_str(), 0700);
  }
  chmod(path_.c_str(), 0700);
  // Errors are collected in `ignored` so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream's state after the write tells whether any byte failed to go out.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields no characters, so the result stays empty.
  text << in.rdbuf();
  return text.str();
}

bool fileExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  // With the read end gone, the program's first write to standard output meets a pipe with no
  // reader.
  if (options.closedOutput) {  // before the fork, so no write can get through
    close(out[0]);
    out[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    if (!options.outputPath.empty()) {
      // The output file replaces the pipe, and out[1] is still closed below like the rest.
      const int fd = open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, STDOUT_FILENO);
    } else {
      dup2(out[1], STDOUT_FILENO);
    }
    dup2(err[1], STDERR_FILENO);
    // After the dups the child keeps only descriptors 0, 1 and 2; a read end already closed and
    // marked -1 is skipped.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) close(fd);
    }
    // Set after the descriptors are closed and before exec, so the program starts under the limit;
    // a failure exits with 126, told apart from exec's 127.
    if (options.openFileLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.openFileLimit),
                         static_cast<rlim_t>(options.openFileLimit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    // The group is changed first because, once the user id is nobody, setgid would no longer be
    // permitted.
    if (options.unprivileged && geteuid() == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    execute(program, args, options.directory);
  }
  // The parent drops the child's ends so that each read end reports end of file once the program
  // closes it or exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Writing to a program that has already ended must not end the test.
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::size_t inputSent = 0;
  int inputFd = in[1];
  // With no input the program reads end of file at once.
  if (options.input.empty()) {
    close(inputFd);
    inputFd = -1;
  } else {
    // A blocking write of more than the pipe holds would wait for the program
    // to read, while the program waits for its output to be read.
    fcntl(inputFd, F_SETFL, fcntl(inputFd, F_GETFL) | O_NONBLOCK);
  }
  // A stream that is closed holds -1, which poll ignores. A poll that fails or sees nothing for
  // ten seconds ends the loop, keeping whatever was read so far.
  while (out[0] >= 0 || err[0] >= 0 || inputFd >= 0) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inputFd, POLLOUT, 0}};
    if (poll(fds, 3, 10000) <= 0) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      // A read of 0 at end of file, or a failure such as after POLLHUP, closes that stream and
      // marks it -1.
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
      }
    }
    if (fds[2].revents != 0) {
      const ssize_t n =
          write(inputFd, options.input.data() + inputSent, options.input.size() - inputSent);
      if (n > 0) inputSent += static_cast<std::size_t>(n);
      // EAGAIN means the pipe is full, and the rest is tried again on the next POLLOUT. Any other
      // failure, such as EPIPE once the program has gone, stops the input there.
      const bool wouldBlock = n < 0 && (errno == EAGAIN || errno == EINTR);
      if ((n <= 0 && !wouldBlock) || inputSent == options.input.size()) {
        close(inputFd);
        inputFd = -1;
      }
    }
  }
  // Streams still open after a poll timeout are closed here, before the wait.
  for (int fd : {out[0], err[0], inputFd}) {
    if (fd >= 0) close(fd);
  }
  int waitStatus = 0;
  // Waits with no time limit, so a program that never ends holds the test here.
  waitpid(pid, &waitStatus, 0);
  decodeStatus(waitStatus, result.status, result.signal);
  return result;
}

Terminal::Terminal(const std::string& program, const std::vector<std::string>& args,
                   const std::string& directory, unsigned short columns) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = columns;
  // The child's standard streams become the slave side of the pty; the parent keeps master_ to
  // read the screen and to type keys.
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) execute(program, args, directory);
  pid_ = pid;
}

Terminal::~Terminal() {
  // pid_ is -1 once finish has reaped the child, so only a program still running is killed and
  // waited for.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool Terminal::readSome(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;  // EIO once the program has gone
  screen_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool Terminal::waitFor(std::string_view needle, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Searches everything read so far, so text read by an earlier call also counts.
  while (screen_.find(needle) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time shrinks on each pass, so many small reads still stop at the deadline; on
    // a timeout or end of output, one last search decides the result.
    if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
      return screen_.find(needle) != std::string::npos;
    }
  }
  return true;
}

void Terminal::type(std::string_view keys) {
  // A short write counts as a failure too; nothing is retried.
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type to the terminal");
  }
}

int Terminal::finish(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // First drains output until a read waits 100 ms in vain or the deadline passes.
  while (std::chrono::steady_clock::now() < deadline && readSome(100)) {
  }
  int waitStatus = 0;
  // Polls for the exit without blocking and keeps reading meanwhile. A return of -2 means the
  // program was still running at the deadline; pid_ is kept, so the destructor kills it.
  while (waitpid(pid_, &waitStatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return -2;
    readSome(20);
  }
  // Takes whatever the program left buffered after it exited.
  while (readSome(0)) {
  }
  pid_ = -1;
  int status = -1, signal = 0;
  decodeStatus(waitStatus, status, signal);
  return status;
}

}  // namespace telgeo::testing
