// Every way a lookup stops short: the run-time error message on standard
// output, with the code as exit status, and nothing else after it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <set>

#include "tests/lookup/pair_fixture.h"
#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

// Formats the message the way the lookup writes it, with the code padded to three digits. For
// example, code 2 at "0010:0010" gives "Runtime error 002 at 0010:0010." followed by CR LF.
std::string runtimeError(int code, const std::string& place) {
  char text[64];
  snprintf(text, sizeof text, "Runtime error %03d at %s.\r\n", code, place.c_str());
  return text;
}

const std::string kGoodIndex = indexRecord("212555", 0, 1);
const std::string kGoodData = block(entry("New York\xF2NY"));

struct Case {
  const char* name;
  // Fills the empty directory before the run, with files, directories or links as the case needs.
  std::function<void(const TempDir&)> prepare;
  int code;
  std::string place;  // where the failing check is, if the test pins it
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RunError : public ::testing::TestWithParam<Case> {};

TEST_P(RunError, StopsWithTheCodeAndItsMessage) {
  const Case& c = GetParam();
  TempDir dir;
  c.prepare(dir);
  // Every case looks up the same key given as two arguments, so only what prepare left in the
  // directory differs.
  RunResult result = lookUp(dir, {"212", "555"});
  EXPECT_EQ(result.status, c.code);
  if (!c.place.empty()) {
    EXPECT_EQ(result.out, runtimeError(c.code, c.place));
  } else {
    // "Runtime error NNN at SSSS:OOOO." CR LF, whatever the place.
    const std::string expected = runtimeError(c.code, "SSSS:OOOO");
    // With no place pinned, the output must have exactly the template's length, so a place of any
    // other width fails here before the character loop runs.
    ASSERT_EQ(result.out.size(), expected.size()) << result.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The S and O positions must be upper-case hex digits. Every other character must match the
      // template.
      const bool placeDigit = expected[i] == 'S' || expected[i] == 'O';
      if (placeDigit) {
        EXPECT_TRUE(isxdigit(result.out[i]) && !islower(result.out[i])) << result.out;
      } else {
        EXPECT_EQ(result.out[i], expected[i]) << result.out;
      }
    }
  }
}

void writeIndexOnly(const TempDir& dir) { writeFile(dir.file(format::kIndexFileName), kGoodIndex); }
void writeDataOnly(const TempDir& dir) { writeFile(dir.file(format::kDataFileName), kGoodData); }

// The data file's check is at 0010:0010 and the index's at 0010:0020. With both missing, the data
// file's place is reported. A directory in a file's place gives code 5, and an unresolvable link
// gives code 3.
INSTANTIATE_TEST_SUITE_P(
    Files, RunError,
    ::testing::Values(Case{"BothMissingNamesTheDataFile", [](const TempDir&) {}, 2, "0010:0010"},
                      Case{"DataFileMissing", writeIndexOnly, 2, "0010:0010"},
                      Case{"IndexFileMissing", writeDataOnly, 2, "0010:0020"},
                      Case{"DataFileIsADirectory",
                           [](const TempDir& dir) {
                             writeIndexOnly(dir);
                             mkdir(dir.file(format::kDataFileName).c_str(), 0755);
                           },
                           5,
                           "0010:0010"},
                      Case{"IndexFileIsADirectory",
                           [](const TempDir& dir) {
                             writeDataOnly(dir);
                             mkdir(dir.file(format::kIndexFileName).c_str(), 0755);
                           },
                           5,
                           "0010:0020"},
                      Case{"SymbolicLinkLoop",
                           [](const TempDir& dir) {
                             writeIndexOnly(dir);
                             // The link is named after itself, so resolving it loops.
                             symlink(format::kDataFileName,
                                     dir.file(format::kDataFileName).c_str());
                           },
                           3,
                           "0010:0010"},
                      Case{"DanglingPathThroughAFile",
                           [](const TempDir& dir) {
                             writeIndexOnly(dir);
                             writeFile(dir.file("plain"), "");
                             // The link's target runs through a plain file as if it were a
                             // directory, so the path cannot be resolved.
                             symlink("plain/tel-geo.dat", dir.file(format::kDataFileName).c_str());
                           },
                           3,
                           "0010:0010"}),
    CaseName());

// Damaged contents: reads past the end of either file give 100, and entries that run past their
// block give 201. The place is left unpinned, so only the message's shape is checked.
INSTANTIATE_TEST_SUITE_P(
    Damage, RunError,
    ::testing::Values(
        Case{"EmptyIndex", [](const TempDir& dir) { writePair(dir, "", kGoodData); }, 100, ""},
        Case{"IndexShorterThanOneRecord",
             [](const TempDir& dir) { writePair(dir, kGoodIndex.substr(0, 5), kGoodData); },
             100,
             ""},
        Case{"BlockPastTheEndOfTheDataFile",
             [](const TempDir& dir) { writePair(dir, indexRecord("212555", 1, 1), kGoodData); },
             100,
             ""},
        Case{"EmptyDataFile", [](const TempDir& dir) { writePair(dir, kGoodIndex, ""); }, 100, ""},
        Case{"ShortLastBlock",
             [](const TempDir& dir) { writePair(dir, kGoodIndex, kGoodData.substr(0, 1023)); },
             100,
             ""},
        Case{"ChainRunsPastTheBlock",
             [](const TempDir& dir) {
               // Four entries of 255 characters fill the 1024-byte block, so walking on to entry 5
               // runs past it.
               const std::string full(255, 'x');
               writePair(dir,
                         indexRecord("212555", 0, 5),
                         block(entry(full) + entry(full) + entry(full) + entry(full)));
             },
             201,
             ""},
        Case{"EntryRunsPastTheBlock",
             [](const TempDir& dir) {
               // Entry 2's length byte is the block's last byte, and it is not 0.
               std::string data =
                   block(entry(std::string(255, 'x')) + entry(std::string(255, 'x')) +
                         entry(std::string(255, 'x')) + entry(std::string(254, 'x')));
               // A non-zero length in the block's last byte makes that entry reach past the
               // block's end.
               data[1023] = 5;
               writePair(dir, indexRecord("212555", 0, 5), data);
             },
             201,
             ""}),
    CaseName());

// Four different failures must give four different " at ..." suffixes, which shows that no two of
// these checks share a place.
TEST(RunErrorPlaces, EachCheckNamesItsOwnPlace) {
  TempDir missing, shortBlock, chain;
  writeIndexOnly(missing);
  writePair(shortBlock, indexRecord("212555", 1, 1), kGoodData);
  writePair(chain,
            indexRecord("212555", 0, 5),
            block(entry(std::string(255, 'x')) + entry(std::string(255, 'x')) +
                  entry(std::string(255, 'x')) + entry(std::string(255, 'x'))));
  TempDir emptyIndex;
  writePair(emptyIndex, "", kGoodData);
  std::set<std::string> places;
  for (const TempDir* dir : {&missing, &shortBlock, &chain, &emptyIndex}) {
    const std::string out = lookUp(*dir, {"212555"}).out;
    places.insert(out.substr(out.find(" at ")));
  }
  EXPECT_EQ(places.size(), 4u);
}

// Runs as "nobody" from a copy of the lookup beside the pair, since the build
// tree may lie where only its owner can go.
RunResult lookUpUnprivileged(const TempDir& dir) {
  return run(dir.file("tel-geo"), {"212555"}, {.directory = dir.path(), .unprivileged = true});
}

// Copies the program byte for byte and makes it executable by every user, so it can run as
// "nobody".
void copyLookupInto(const TempDir& dir) {
  writeFile(dir.file("tel-geo"), readFile(TELGEO_LOOKUP_PROGRAM));
  chmod(dir.file("tel-geo").c_str(), 0755);
}

TEST(ReadOnlyPair, IsReadWithoutWriteAccess) {
  TempDir dir;
  writePair(dir, kGoodIndex, kGoodData);
  copyLookupInto(dir);
  chmod(dir.file(format::kIndexFileName).c_str(), 0444);
  chmod(dir.file(format::kDataFileName).c_str(), 0444);
  // Files and directory are read-only for everyone. A successful lookup as "nobody" shows the pair
  // is opened for reading only.
  chmod(dir.path().c_str(), 0555);
  RunResult result = lookUpUnprivileged(dir);
  EXPECT_EQ(result.out, locationLines("New York  NY"));
  EXPECT_EQ(result.status, 0);
}

TEST(ReadOnlyPair, UnreadableFileIsAccessDenied) {
  TempDir dir;
  writePair(dir, kGoodIndex, kGoodData);
  copyLookupInto(dir);
  // Mode 0200 lets only the owner write and nobody read, so opening the data file must give code 5
  // at its place.
  chmod(dir.file(format::kDataFileName).c_str(), 0200);
  chmod(dir.path().c_str(), 0755);
  // Skips the test when the current user, not root, can still read the file despite mode 0200.
  if (geteuid() != 0 && access(dir.file(format::kDataFileName).c_str(), R_OK) == 0) {
    GTEST_SKIP() << "permissions do not apply to this user";
  }
  RunResult result = lookUpUnprivileged(dir);
  EXPECT_EQ(result.out, runtimeError(5, "0010:0010"));
  EXPECT_EQ(result.status, 5);
}

TEST(OpenFiles, TooManyOpenFilesIsCode4AtTheIndexOpen) {
  TempDir dir;
  writePair(dir, kGoodIndex, kGoodData);
  // Descriptors 0 to 2 and the data file's 3: no room for the index.
  RunResult result =
      run(TELGEO_LOOKUP_PROGRAM, {"212555"}, {.directory = dir.path(), .openFileLimit = 4});
  // Code 4 comes at the index's place, because the data file opened first took the last free
  // descriptor.
  EXPECT_EQ(result.out, runtimeError(4, "0010:0020"));
  EXPECT_EQ(result.status, 4);
}

// Every write to /dev/full fails with a full-disk error. The lookup must report it as code 160 and
// exit normally, not be killed.
TEST(ConsoleFailure, FullDiskIsARunTimeError) {
  TempDir dir;
  writePair(dir, kGoodIndex, kGoodData);
  RunResult result =
      run(TELGEO_LOOKUP_PROGRAM, {"212555"}, {.directory = dir.path(), .outputPath = "/dev/full"});
  EXPECT_EQ(result.status, 160);
  EXPECT_EQ(result.signal, 0);
}

// Writing to a closed pipe raises SIGPIPE by default. Signal 0 with status 160 means the failed
// write ends as a run-time error.
TEST(ConsoleFailure, ClosedPipeIsARunTimeErrorNotADeath) {
  TempDir dir;
  writePair(dir, kGoodIndex, kGoodData);
  RunResult result =
      run(TELGEO_LOOKUP_PROGRAM, {"212555"}, {.directory = dir.path(), .closedOutput = true});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 160);
}

}  // namespace
}  // namespace telgeo::testing
