// tel-geo-build end to end: the pair it writes is what the lookup and the dump
// read back, and whatever goes wrong leaves the old pair as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "format/data_format.h"
#include "tests/support/case_name.h"
#include "tests/tools/tools_fixture.h"
#include "tools/tables/storable_text.h"

namespace telgeo::testing {
namespace {

// The names of the two files of the pair, as the format defines them. Tests look for them in the
// build's directory.
const std::string kIndex = format::kIndexFileName;
const std::string kData = format::kDataFileName;

// The whole contents of both files, compared byte for byte.
struct PairBytes {
  std::string index;
  std::string data;
  bool operator==(const PairBytes&) const = default;
};

PairBytes pairIn(const TempDir& dir) {
  return {readFile(dir.file(kIndex)), readFile(dir.file(kData))};
}

// A directory holding a pair built from a small table, and nothing else.
struct OldPair {
  // Builds a one-row pair and removes the table file, so that the directory holds only the pair.
  // It then keeps the pair's bytes for expectUntouched to compare against.
  OldPair() {
    const RunResult built = buildIn(dir, table({"999,Old Place,OP"}));
    EXPECT_EQ(built.status, 0) << built.err;
    unlink(dir.file("table.csv").c_str());
    bytes = pairIn(dir);
  }
  TempDir dir;
  PairBytes bytes;
};

// Checks both the bytes of the pair and the directory listing. A failing build must neither change
// the old files nor leave a temporary file beside them.
void expectUntouched(const OldPair& old) {
  EXPECT_TRUE(pairIn(old.dir) == old.bytes) << "the old pair changed";
  std::set<std::string> expected = {kIndex, kData, "table.csv"};
  std::set<std::string> names = namesIn(old.dir.path());
  // Inserting into a set is a no-op when the name is already there. The check therefore passes
  // whether or not the test wrote a table.
  names.insert("table.csv");  // written by the test, when it was
  EXPECT_EQ(names, expected) << "a file was left behind";
}

// The expansion of a table: each six-digit key with the text of its longest
// prefix, as the dump writes it.
std::map<std::string, std::string> expand(const std::map<std::string, std::string>& rows) {
  // Shortest prefixes are expanded first, so each longer prefix overwrites the keys it covers and
  // every key ends with its longest prefix. Prefixes of equal length cover disjoint keys, so their
  // order does not matter.
  std::vector<std::pair<std::string, std::string>> shortestFirst(rows.begin(), rows.end());
  std::stable_sort(shortestFirst.begin(), shortestFirst.end(), [](const auto& a, const auto& b) {
    return a.first.size() < b.first.size();
  });
  std::map<std::string, std::string> keys;
  for (const auto& [prefix, fields] : shortestFirst) {
    // Example with six-digit keys: prefix "201" leaves 3 free digits, so the span is 1000 and it
    // yields keys 201000 to 201999. "201200" later overwrites one of them.
    const int free = format::kKeyDigits - static_cast<int>(prefix.size());
    int span = 1;
    for (int i = 0; i < free; ++i) span *= 10;
    for (int tail = 0; tail < span; ++tail) {
      // With no free digits the only tail is 0. It must add no digit, or the key would grow to
      // seven.
      std::string digits = free > 0 ? std::to_string(tail) : "";
      // Left-pads the tail to the free width: tail 7 with 3 free digits becomes "007".
      digits.insert(0, static_cast<std::size_t>(free) - digits.size(), '0');
      keys[prefix + digits] = fields;
    }
  }
  return keys;
}

// Header, then one "key,fields" line per key in map order. Keys have equal width, so this is
// numeric order.
std::string dumpOf(const std::map<std::string, std::string>& keys) {
  std::string text = kTableHeader;
  for (const auto& [key, fields] : keys) text += key + "," + fields + "\n";
  return text;
}

// The rows cover a quoted field with a comma and doubled quotes, non-ASCII text, an empty place
// and blanks at both ends. The dump must write each field back exactly as the table gave it.
TEST(BuildProgram, TheDumpGivesBackTheTableExpanded) {
  TempDir dir;
  const std::map<std::string, std::string> rows = {{"201", "New Jersey,NJ"},
                                                   {"201200", "Jersey Cit,NJ"},
                                                   {"212555", "\"N, \"\"Y\"\"\",NY"},
                                                   {"418", "Qu\u00E9bec,QC"},
                                                   {"41826", "\u2554\u2550 Box \u2261,QC"},
                                                   {"5001", ",XX"},
                                                   {"500150", " A,N "}};
  std::vector<std::string> lines;
  for (const auto& [prefix, fields] : rows) lines.push_back(prefix + "," + fields);
  const RunResult built = buildIn(dir, table(lines));
  ASSERT_EQ(built.status, 0) << built.err;
  const RunResult dumped = dumpIn(dir);
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.err, "");
  // EXPECT_TRUE rather than EXPECT_EQ, so that a failure prints only the first 2000 bytes of the
  // dump and not the whole expansion.
  EXPECT_TRUE(dumped.out == dumpOf(expand(rows))) << dumped.out.substr(0, 2000);
}

// Round trip: the first pair's dump is the table for the second build, and both pairs must match
// byte for byte.
TEST(BuildProgram, ItsOwnDumpRebuildsTheSameBytes) {
  TempDir first;
  TempDir second;
  std::vector<std::string> rows = randomRows(3000, 150, 11);
  rows.push_back("777,\"Q, \"\"x\"\"\",Q ");
  rows.push_back("778,Gasp\u00E9,QC");
  const RunResult built = buildIn(first, table(rows));
  ASSERT_EQ(built.status, 0) << built.err;
  const RunResult dumped = dumpIn(first);
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  const RunResult rebuilt = buildIn(second, dumped.out);
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_TRUE(pairIn(first) == pairIn(second));
}

TEST(BuildProgram, TheLookupFindsEveryKeyWithItsText) {
  TempDir dir;
  std::vector<std::string> rows = randomRows(4000, 200, 5);
  rows.push_back("212,Manhattan,NY");
  rows.push_back("2125,ABCDEFGHIJ,KL");  // characters 9 to 12 non-blank: shown split
  rows.push_back("21255,Gasp\u00E9,QC");
  ASSERT_EQ(buildIn(dir, table(rows)).status, 0);
  const RunResult dumped = dumpIn(dir);
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  // Every key the table gives, from the dump, checked against the rows:
  // every 97th key of them is looked up.
  std::map<std::string, std::string> textOfPrefix;
  // Splits each row at its first comma into the prefix and the rest. A place with a comma is
  // quoted, but a prefix never holds one.
  for (const auto& row : rows) {
    const auto comma = row.find(',');
    textOfPrefix[row.substr(0, comma)] = row.substr(comma + 1);
  }
  const auto dumpedLines = linesOf(dumped.out);
  int looked = 0;
  // Starting at 1 skips the dump's header line. Taking every 97th line samples keys across the
  // whole table.
  for (std::size_t i = 1; i < dumpedLines.size(); i += 97) {
    const std::string key = dumpedLines[i].substr(0, format::kKeyDigits);
    std::string fields;
    // Tries the key's prefixes from the longest down to 3 digits and keeps the first found. This
    // is the same longest-prefix rule that expand applies.
    for (std::size_t length = format::kKeyDigits; length >= 3 && fields.empty(); --length) {
      const auto row = textOfPrefix.find(key.substr(0, length));
      if (row != textOfPrefix.end()) fields = row->second;
    }
    ASSERT_EQ(dumpedLines[i], key + "," + fields);
    // The code is the last field and has no comma, so rfind separates it from a place that may
    // itself hold commas.
    const auto comma = fields.rfind(',');
    placing::StorableText place = placing::decodeStorable(fields.substr(0, comma));
    // The place is padded with blanks to kPlaceLength and the code appended. This gives the
    // fixed-width text passed to shownLocation.
    place.bytes.resize(format::kPlaceLength, ' ');
    const std::string twelve = place.bytes + fields.substr(comma + 1);
    const RunResult found =
        run(TELGEO_LOOKUP_PROGRAM, {key.substr(0, 3), key.substr(3)}, {.directory = dir.path()});
    EXPECT_EQ(found.out, lookupOutput(shownLocation(twelve))) << key;
    ++looked;
  }
  // Guards against the sampling loop running too few times, which would leave the lookups barely
  // tested.
  EXPECT_GT(looked, 40);
  // 212599 is outside 21255's keys (212550 to 212559), so it falls to 2125. That place fills all
  // ten characters, and the expected output shows a blank inserted before the code.
  const RunResult split = run(TELGEO_LOOKUP_PROGRAM, {"212", "599"}, {.directory = dir.path()});
  EXPECT_EQ(split.out, lookupOutput("ABCDEFGHIJ KL"));
  // 212551 falls under 21255. "Gaspé" is 5 characters, padded with 5 blanks to 10, and the code
  // follows directly.
  const RunResult accent = run(TELGEO_LOOKUP_PROGRAM, {"212551"}, {.directory = dir.path()});
  EXPECT_EQ(accent.out, lookupOutput("Gasp\u00E9     QC"));
}

// Row order and line ends must not change the output. Round 0 builds with table(rows); later
// rounds write the header and rows with \r\n. The fixed seed makes the shuffles the same on every
// run.
TEST(BuildProgram, ShuffledRowsGiveByteIdenticalFiles) {
  std::vector<std::string> rows = randomRows(5000, 400, 3);
  rows.push_back("333,Short,SH");
  rows.push_back("3334,Shorter,SH");
  TempDir first;
  ASSERT_EQ(buildIn(first, table(rows)).status, 0);
  const PairBytes expected = pairIn(first);
  std::mt19937 random(99);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(rows.begin(), rows.end(), random);
    std::string crlf = "prefix,place,code\r\n";
    for (const auto& row : rows) crlf += row + "\r\n";
    TempDir again;
    ASSERT_EQ(buildIn(again, round == 0 ? table(rows) : crlf).status, 0);
    EXPECT_TRUE(pairIn(again) == expected) << "round " << round;
  }
}

TEST(BuildProgram, EndsWithOneSummaryLine) {
  TempDir dir;
  const RunResult built =
      buildIn(dir, table({"201,New Jersey,NJ", "201200,Jersey Cit,NJ", "973,New Jersey,NJ"}));
  // 201 and 973 each give 1000 keys, and 201200 only overwrites one of 201's, so there are 2000
  // keys. "New Jersey,NJ" is shared, making 2 locations.
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.err, "tel-geo-build: 2000 keys, 2 locations, 1 block, tree depth 11\n");
  EXPECT_EQ(built.out, "");
  // The index holds one record per key. One block is enough for the data.
  EXPECT_EQ(readFile(dir.file(kIndex)).size(), 2000u * format::kIndexRecordSize);
  EXPECT_EQ(readFile(dir.file(kData)).size(), static_cast<std::size_t>(format::kBlockSize));
}

TEST(BuildProgram, APrefixWithoutKeysIsAWarningAndItsTextIsNotStored) {
  TempDir dir;
  std::vector<std::string> rows = {"201,A,NJ", "2011,Gone,NJ"};
  for (int digit = 0; digit <= 9; ++digit)
    rows.push_back("2011" + std::to_string(digit) + ",Sub,NJ");
  const RunResult built = buildIn(dir, table(rows));
  EXPECT_EQ(built.status, 0);
  EXPECT_EQ(built.err,
            "tel-geo-build: table.csv:3: warning: prefix 2011 gives no key, as longer prefixes "
            "take every key under it; its location is not stored\n"
            "tel-geo-build: 1000 keys, 2 locations, 1 block, tree depth 10\n");
  EXPECT_EQ(readFile(dir.file(kData)).find("Gone"), std::string::npos);
}

// Both the short form -o DIR and the long form --output=DIR are checked. Only the named directory
// receives the pair.
TEST(BuildProgram, WritesIntoTheDirectoryNamed) {
  TempDir dir;
  TempDir out;
  const RunResult built = buildIn(dir, table({"201,A,NJ"}), {"-o", out.path(), "table.csv"});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_TRUE(fileExists(out.file(kIndex)));
  EXPECT_TRUE(fileExists(out.file(kData)));
  EXPECT_FALSE(fileExists(dir.file(kIndex)));
  const RunResult longForm =
      buildIn(dir, table({"202,B,NJ"}), {"--output=" + out.path(), "table.csv"});
  EXPECT_EQ(longForm.status, 0) << longForm.err;
}

TEST(BuildProgram, ReadsStandardInputWhenNoTableOrDashIsNamed) {
  // No argument and "-" both read standard input, which messages call "-". The first run's bad row
  // writes nothing, and the good run then writes the pair.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-"}}) {
    TempDir dir;
    const RunResult built = run(TELGEO_BUILD_PROGRAM,
                                args,
                                {.directory = dir.path(), .input = table({"201,A,NJ", "20,B,NJ"})});
    EXPECT_EQ(built.status, 1);
    EXPECT_EQ(built.err,
              "tel-geo-build: -:3: prefix \"20\" is not 3 to 6 digits\n"
              "tel-geo-build: -: 1 problem; nothing written\n");
    const RunResult good =
        run(TELGEO_BUILD_PROGRAM, args, {.directory = dir.path(), .input = table({"201,A,NJ"})});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_TRUE(fileExists(dir.file(kIndex)));
  }
}

// One table the build must refuse, with the exact standard error it must produce.
struct BadCase {
  std::string name;
  std::string table;
  std::string err;  // all of standard error
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BuildProgramRefuses : public ::testing::TestWithParam<BadCase> {};

// Table problems exit with 1, print nothing on standard output and leave the old pair as it was.
TEST_P(BuildProgramRefuses, ReportsEachBadRowAndKeepsTheOldPair) {
  OldPair old;
  const RunResult built = buildIn(old.dir, GetParam().table);
  EXPECT_EQ(built.status, 1);
  EXPECT_EQ(built.err, GetParam().err);
  EXPECT_EQ(built.out, "");
  expectUntouched(old);
}

// The closing line when exactly one problem was found. Cases with more spell out their own count.
const std::string kOneProblem = "tel-geo-build: table.csv: 1 problem; nothing written\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildProgramRefuses,
    ::testing::Values(
        BadCase{"MissingHeader",
                "201,A,NJ\n",
                "tel-geo-build: table.csv:1: missing or wrong header: the first line must be "
                "prefix,place,code\ntel-geo-build: table.csv: the table has no rows\n"
                "tel-geo-build: table.csv: 2 problems; nothing written\n"},
        BadCase{"NoRows",
                kTableHeader,
                "tel-geo-build: table.csv: the table has no rows\n" + kOneProblem},
        BadCase{"BadPrefix",
                table({"201,A,NJ", "2O2,B,NJ"}),
                "tel-geo-build: table.csv:3: prefix \"2O2\" is not 3 to 6 digits\n" + kOneProblem},
        BadCase{"DuplicatePrefix",
                table({"201,A,NJ", "202,B,NJ", "201,C,NJ"}),
                "tel-geo-build: table.csv:4: prefix 201 is given twice: first on line 2\n" +
                    kOneProblem},
        BadCase{"PlaceTooLong",
                table({"201,ABCDEFGHIJK,NJ"}),
                "tel-geo-build: table.csv:2: place \"ABCDEFGHIJK\" is 11 characters long; it "
                "must be 0 to 10\n" +
                    kOneProblem},
        BadCase{"CodeTooShort",
                table({"201,A,N"}),
                "tel-geo-build: table.csv:2: code \"N\" is 1 character long; it must be "
                "exactly 2\n" +
                    kOneProblem},
        BadCase{"MissingColumn",
                table({"201,NJ"}),
                "tel-geo-build: table.csv:2: missing column: 2 of the 3 columns "
                "prefix,place,code\n" +
                    kOneProblem},
        BadCase{"ExtraColumn",
                table({"201,A,NJ,X"}),
                "tel-geo-build: table.csv:2: extra column: 4 fields, not the 3 columns "
                "prefix,place,code\n" +
                    kOneProblem},
        BadCase{"UnstorableCharacter",
                table({"201,A\u00A0B,NJ"}),
                "tel-geo-build: table.csv:2: place \"A\u00A0B\" has a character that cannot be "
                "stored: U+00A0\n" +
                    kOneProblem},
        BadCase{"InvalidUtf8",
                table({"201,Qu\xE9"
                       "bec,QC"}),
                "tel-geo-build: table.csv:2: place is not valid UTF-8, so it cannot be stored\n" +
                    kOneProblem},
        BadCase{"UnterminatedQuote",
                table({"201,A,NJ", "202,\"B,NJ", "203,C,NJ"}),
                "tel-geo-build: table.csv:3: unterminated quote: the field runs to the end of "
                "the table\n" +
                    kOneProblem},
        BadCase{"FieldOverLines",
                table({"201,\"A", "B\",NJ", "202,C,N"}),
                "tel-geo-build: table.csv:2: place \"A\\nB\" has a character that cannot be "
                "stored: U+000A\n"
                "tel-geo-build: table.csv:4: code \"N\" is 1 character long; it must be "
                "exactly 2\n"
                "tel-geo-build: table.csv: 2 problems; nothing written\n"},
        BadCase{"BadRowsAmongGoodOnes",
                table({"201,A,NJ", "20,B,NJ", "203,C,NJ", "204,D,NJX"}),
                "tel-geo-build: table.csv:3: prefix \"20\" is not 3 to 6 digits\n"
                "tel-geo-build: table.csv:5: code \"NJX\" is 3 characters long; it must be "
                "exactly 2\n"
                "tel-geo-build: table.csv: 2 problems; nothing written\n"}),
    CaseName());

// 12 characters without a blank make the longest entry, 13 bytes; 78 fill a
// block, so 512 blocks hold 39,936 such locations and not one more.
std::string fullLengthTable(int locations) {
  // Each row is a six-digit prefix from 100000 up, a ten-character place "PLACEnnnnn" and the code
  // NY. That is 12 characters with no blank, so every location needs the longest entry.
  std::string text = kTableHeader;
  char row[64];
  for (int i = 0; i < locations; ++i) {
    // A row is 21 bytes with its newline, well within the buffer.
    std::snprintf(row, sizeof row, "%06d,PLACE%05d,NY\n", 100000 + i, i);
    text += row;
  }
  return text;
}

TEST(BuildProgram, FillsEveryBlockTheDataFileHolds) {
  TempDir dir;
  // Exactly as many locations as kMaxBlocks blocks hold. The data file must then be exactly
  // kMaxBlocks blocks long.
  const RunResult built = buildIn(dir, fullLengthTable(format::kMaxBlocks * 78));
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(readFile(dir.file(kData)).size(),
            static_cast<std::size_t>(format::kMaxBlocks) * format::kBlockSize);
  // The last row has prefix 100000 + 39935, which is the last location written.
  const RunResult last = run(TELGEO_LOOKUP_PROGRAM, {"139935"}, {.directory = dir.path()});
  EXPECT_EQ(last.out, lookupOutput("PLACE39935 NY"));
}

TEST(BuildProgram, RefusesMoreLocationsThanTheBlocksHold) {
  OldPair old;
  // One location more: the message shows 39937 locations needing 513 blocks. The build must refuse
  // them and write nothing.
  const RunResult built = buildIn(old.dir, fullLengthTable(format::kMaxBlocks * 78 + 1));
  EXPECT_EQ(built.status, 1);
  EXPECT_EQ(built.err,
            "tel-geo-build: table.csv: 39937 locations need 513 blocks, but the data file "
            "holds at most 512; nothing written\n");
  expectUntouched(old);
}

TEST(BuildProgram, AKilledBuildLeavesTheOldPair) {
  OldPair old;
  std::string big = kTableHeader;
  for (const auto& row : randomRows(200000, 1000, 21)) big += row + "\n";
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  // The child becomes the build program, with the pipe's read end as standard input and the old
  // pair's directory as its working directory. Given no table, it reads standard input.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // After dup2 both original pipe descriptors are closed, so the child holds no write end of its
    // own pipe.
    dup2(channel[0], STDIN_FILENO);
    close(channel[0]);
    close(channel[1]);
    // _exit, not exit, so the forked copy of the test process ends without running its exit
    // handlers. 127 marks a failed chdir or exec.
    if (chdir(old.dir.path().c_str()) != 0) _exit(127);
    execl(TELGEO_BUILD_PROGRAM, TELGEO_BUILD_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's read end closed, a child that has exited leaves the pipe with no reader, and
  // writes fail instead of blocking.
  close(channel[0]);
  // Half the table, in pieces, then the build is killed while it waits for
  // more.  A build that ended early must fail the test, not end it.
  const auto oldHandler = signal(SIGPIPE, SIG_IGN);
  bool fed = true;
  for (std::size_t at = 0; at < big.size() / 2 && fed; at += 4096) {
    fed = write(channel[1], big.data() + at, 4096) == 4096;
  }
  signal(SIGPIPE, oldHandler);
  EXPECT_TRUE(fed) << "the build stopped reading";
  // The kill comes while the build waits for the second half. The status must show death by
  // SIGKILL, not an exit of its own.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(channel[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  expectUntouched(old);
}

TEST(BuildProgram, AFailedWriteLeavesTheOldPairAndNoTemporaryFile) {
  OldPair old;
  writeFile(old.dir.file("table.csv"), table({"201,A,NJ", "202,B,NJ", "203,C,NJ"}));
  // Files of at most 8 KiB: the new 18,000-byte index cannot be written.
  const RunResult built = run(
      "/bin/bash",
      {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" \"$@\"", TELGEO_BUILD_PROGRAM, "table.csv"},
      {.directory = old.dir.path()});
  EXPECT_EQ(built.status, 1);
  EXPECT_NE(built.err.find("cannot write: File too large"), std::string::npos) << built.err;
  expectUntouched(old);
}

TEST(BuildProgram, RunningOutOfMemoryLeavesTheOldPair) {
  // The test is skipped under sanitizers, because their run-time cannot start within a 20 MB
  // address space.
  if (TELGEO_SANITIZED) GTEST_SKIP() << "the sanitizers' run-time needs far more address space";
  OldPair old;
  std::vector<std::string> rows;
  // Keys 200000 to 499999: 300,000 six-digit rows.
  for (int key = 200000; key < 500000; ++key) rows.push_back(std::to_string(key) + ",A,NJ");
  writeFile(old.dir.file("table.csv"), table(rows));
  // 20 MB of address space: enough to start, not to hold 300,000 rows.
  const RunResult built =
      run("/bin/bash",
          {"-c", "ulimit -v 20000; exec \"$0\" \"$@\"", TELGEO_BUILD_PROGRAM, "table.csv"},
          {.directory = old.dir.path()});
  EXPECT_EQ(built.status, 1);
  // Running out of memory must be reported as its own message with status 1, and nothing must be
  // written.
  EXPECT_EQ(built.err, "tel-geo-build: out of memory; nothing written\n");
  expectUntouched(old);
}

TEST(BuildProgram, AFailedIndexRenamePutsTheOldDataFileBack) {
  OldPair old;
  const std::string oldData = readFile(old.dir.file(kData));
  // A directory now stands where the index file was, so the new index cannot take its name. The
  // build must restore the old data file and report that it is back.
  unlink(old.dir.file(kIndex).c_str());
  ASSERT_EQ(mkdir(old.dir.file(kIndex).c_str(), 0700), 0);
  const RunResult built = buildIn(old.dir, table({"201,A,NJ"}));
  EXPECT_EQ(built.status, 1);
  EXPECT_NE(built.err.find("the old data file is back in place"), std::string::npos) << built.err;
  EXPECT_TRUE(readFile(old.dir.file(kData)) == oldData);
  EXPECT_EQ(namesIn(old.dir.path()), (std::set<std::string>{kIndex, kData, "table.csv"}));
}

TEST(BuildProgram, AFailedIndexRenameWithNoOldDataFileRemovesTheNewOne) {
  TempDir dir;
  // With no old data file to restore, the failed build must remove the new one, leaving only the
  // directory and the table.
  ASSERT_EQ(mkdir(dir.file(kIndex).c_str(), 0700), 0);
  const RunResult built = buildIn(dir, table({"201,A,NJ"}));
  EXPECT_EQ(built.status, 1);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{kIndex, "table.csv"}));
}

TEST(BuildProgram, ReportsAMissingTableOrDirectory) {
  TempDir dir;
  // A missing table is reported with the system's message for the named file.
  const RunResult noTable = run(TELGEO_BUILD_PROGRAM, {"absent.csv"}, {.directory = dir.path()});
  EXPECT_EQ(noTable.status, 1);
  EXPECT_EQ(noTable.err, "tel-geo-build: absent.csv: No such file or directory\n");
  // A missing output directory is reported for the data file's path, when the temporary file
  // beside it cannot be created. Nothing is created in the test's own directory.
  const RunResult noDirectory = buildIn(dir, table({"201,A,NJ"}), {"-o", "absent", "table.csv"});
  EXPECT_EQ(noDirectory.status, 1);
  EXPECT_EQ(noDirectory.err,
            "tel-geo-build: absent/tel-geo.dat: cannot create a temporary file beside it: No "
            "such file or directory\n");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"table.csv"});
}

TEST(BuildProgram, HelpVersionAndBadCommandLines) {
  const RunResult help = run(TELGEO_BUILD_PROGRAM, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tel-geo-build [-o DIR] [CSV]\n", 0), 0u) << help.out;
  const RunResult version = run(TELGEO_BUILD_PROGRAM, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tel-geo-build (tel-geo) ", 0), 0u) << version.out;
  // Command-line misuse exits with 2, distinct from the 1 of refused tables and failed writes.
  // Each message ends by pointing to --help.
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--bogus"}, "tel-geo-build: unknown option: --bogus; try --help\n"},
      {{"-x"}, "tel-geo-build: unknown option: -x; try --help\n"},
      {{"-o"}, "tel-geo-build: option needs a value: -o; try --help\n"},
      {{"a.csv", "b.csv"}, "tel-geo-build: one table at most; try --help\n"},
  };
  for (const auto& [args, err] : bad) {
    const RunResult result = run(TELGEO_BUILD_PROGRAM, args);
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.err, err);
  }
}

}  // namespace
}  // namespace telgeo::testing
