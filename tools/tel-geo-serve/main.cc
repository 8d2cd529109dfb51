// tel-geo-serve [-d DIR | -t TABLE] [--listen ADDRESS:PORT] [--threads N] [-q]:
// tel-geo-batch's whole answers over HTTP.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "tools/program/data_directory.h"
#include "tools/program/options.h"
#include "tools/program/report.h"
#include "tools/tel-geo-serve/serve.h"

namespace {

using namespace telgeo::placing;

// Long options with no letter get ids from 256 up, above any one-byte character, so they cannot
// clash with 'd', 't' and 'q', the ids of the options that have a letter.
constexpr int kListenOption = 256;
constexpr int kThreadsOption = 257;
constexpr int kMostNumbersOption = 258;
constexpr int kMostBodyOption = 259;
constexpr int kRequestTimeoutOption = 260;
constexpr int kStopTimeoutOption = 261;
// The third field is true for each option whose value main reads with valueOr, and false only for
// -q, which main only tests with has.
constexpr Option kOptions[] = {
    {'d', "directory", true},
    {'t', "table", true},
    {kListenOption, "listen", true},
    {kThreadsOption, "threads", true},
    {'q', "quiet", false},
    {kMostNumbersOption, "max-numbers", true},
    {kMostBodyOption, "max-body", true},
    {kRequestTimeoutOption, "request-timeout", true},
    {kStopTimeoutOption, "stop-timeout", true},
};

// An option's whole number from `least` to `most`.
std::uint64_t readCount(const CommandLine& line, int option, const std::string& name,
                        std::uint64_t least, std::uint64_t most) {
  // An option given with no value yields the empty string, which the test below refuses like any
  // other text that is not a number.
  const std::string value = line.valueOr(option, "");
  std::uint64_t count = 0;
  // from_chars into an unsigned type refuses a leading '-' and reports a number too big for 64
  // bits as out of range, so "-1" and "99999999999999999999" both fail. The end check refuses
  // trailing text, so "12x" fails though it starts with 12.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      count < least || count > most) {
    // The message names the range, as in "--threads takes a whole number from 1 to 256; not 0".
    fail(name + " takes a whole number from " + std::to_string(least) + " to " +
             std::to_string(most) + "; not " + value,
         FailureKind::kBadRequest);
  }
  return count;
}

// Built at run time rather than kept as a constant, because its last line names
// installedDataDirectory().
std::string help() {
  return "Usage: tel-geo-serve [-d DIR | -t TABLE] [--listen ADDRESS:PORT] [--threads N] [-q]\n"
         "                     [--max-numbers N] [--max-body BYTES]\n"
         "                     [--request-timeout SECONDS] [--stop-timeout SECONDS]\n"
         "Answers over HTTP what tel-geo-batch answers: the whole answer for each\n"
         "North American telephone number, written any way people write them.\n"
         "\n"
         "  GET  /v1/numbers/NUMBER   one number's answer, a JSON object\n"
         "                            (?fields=a,b  ?at=INSTANT  ?window=HH:MM-HH:MM)\n"
         "  POST /v1/numbers          a list's answers: a JSON body {\"numbers\": [...]},\n"
         "                            text/plain (one number a line) or text/csv\n"
         "                            (?column=NAME); CSV back for Accept: text/csv\n"
         "  GET  /v1/fields           the fields that may be asked for, and the default\n"
         "  GET  /v1/health           the table answered from\n"
         "  GET  /metrics             counts in Prometheus's text format\n"
         "  GET  /                    a page to place numbers from a browser\n"
         "\n"
         "  -d, --directory=DIR  the data (default: the current directory if it holds\n"
         "                       tel-geo-answers.csv, else this program's directory\n"
         "                       if it does, else the installed data)\n"
         "  -t, --table=TABLE    answer from this table of answers instead\n"
         "      --listen=ADDRESS:PORT  where to listen (default 127.0.0.1:8080; port 0:\n"
         "                       any free port, named on standard error)\n"
         "      --threads=N      threads answering requests (default: one a core)\n"
         "  -q, --quiet          no access log\n"
         "      --max-numbers=N  the most numbers in one request (default 10000)\n"
         "      --max-body=BYTES the most a request's body may hold (default 1048576)\n"
         "      --request-timeout=SECONDS  the time a whole request may take to arrive,\n"
         "                       and its answer to be read (default 10)\n"
         "      --stop-timeout=SECONDS  the time the requests in flight are given to\n"
         "                       finish on SIGTERM (default 10)\n"
         "      --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "\n"
         "SIGHUP reads the table again and serves it once it is read and checked; a\n"
         "table with a problem is refused, each problem logged, and the old one kept.\n"
         "SIGTERM stops taking connections, answers the requests in flight, and exits\n"
         "with status 0.  Exit status 1: the table is missing or bad, or the address\n"
         "cannot be listened at; 2: a bad command line.\n"
         "The installed data is in " +
         installedDataDirectory() + ".\n";
}

}  // namespace

int main(int argc, char** argv) {
  return runProgram("tel-geo-serve", [&] {
    const std::string helpText = help();
    const CommandLine line = readCommandLine(
        argc, argv, {helpText.c_str(), kOptions, 0, "tel-geo-serve takes no operands"});
    ServeOptions options;
    if (line.has('d')) options.directory = line.valueOr('d', "");
    if (line.has('t')) options.table = line.valueOr('t', "");
    // An option given with an empty value, such as --directory=, is refused here; has alone would
    // count it as given.
    if (options.directory && options.directory->empty())
      fail("-d needs a directory's name", FailureKind::kBadRequest);
    if (options.table && options.table->empty())
      fail("-t needs a table's name", FailureKind::kBadRequest);
    // -d and -t exclude each other. Emptiness is checked first, so an empty -d given together with
    // -t reports the empty value.
    if (options.directory && options.table)
      fail("-d and -t do not go together; try --help", FailureKind::kBadRequest);
    if (line.has(kListenOption)) readListenAddress(line.valueOr(kListenOption, ""), options.server);
    // hardware_concurrency returns 0 when the core count is unknown, so max keeps the default at
    // one thread or more. It is set before --threads is read, so the option replaces it.
    options.server.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (line.has(kThreadsOption)) {
      options.server.threads =
          static_cast<int>(readCount(line, kThreadsOption, "--threads", 1, 256));
    }
    // Set outright: has('q') is false when -q is absent, which matches the default.
    options.server.quiet = line.has('q');
    // Up to ten million numbers in one request. This count is kept apart from --max-body, and a
    // request has to stay within both.
    if (line.has(kMostNumbersOption)) {
      options.limits.mostNumbers =
          readCount(line, kMostNumbersOption, "--max-numbers", 1, 10'000'000);
    }
    // From 64 bytes up to 1 << 30, which is 1073741824 bytes.
    if (line.has(kMostBodyOption)) {
      options.server.mostBodyBytes =
          readCount(line, kMostBodyOption, "--max-body", 64, std::uint64_t{1} << 30);
    }
    // Given in seconds and stored in a millisecond field, so --request-timeout=10 becomes 10000
    // ms, the default.
    if (line.has(kRequestTimeoutOption)) {
      options.server.requestDeadline = std::chrono::seconds(
          readCount(line, kRequestTimeoutOption, "--request-timeout", 1, 3600));
    }
    // Unlike --request-timeout, 0 is allowed here: the requests in flight at a stop are then given
    // no time.
    if (line.has(kStopTimeoutOption)) {
      options.server.stopTimeout =
          std::chrono::seconds(readCount(line, kStopTimeoutOption, "--stop-timeout", 0, 3600));
    }
    // main returns whatever runProgram returns for this function.
    return runServe(options);
  });
}
