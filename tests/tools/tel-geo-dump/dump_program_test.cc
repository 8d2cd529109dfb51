// tel-geo-dump end to end: the CSV it writes, what it reports, how it ends.
#include <gtest/gtest.h>

#include "format/data_format.h"
#include "tests/lookup/pair_fixture.h"
#include "tests/tools/tools_fixture.h"

namespace telgeo::testing {
namespace {

// The records are not in key order, but the expected CSV is, and blanks at the end of a place are
// dropped. As the expected lines show, record 212555, whose entry number is 0, reads the only
// entry of the first block.
TEST(DumpProgram, ReadsAPairFromAnotherProducerTheSameWay) {
  TempDir dir;
  // Blanks stored as they are, entry number 0 for the first entry, and the
  // root pointing past the first block.
  writePair(dir,
            indexRecord("418269", 1, 2) + indexRecord("212555", 0, 0) + indexRecord("876957", 1, 1),
            block(entry("New York  NY")) + block(entry("Negril\xF4JM") + entry("Gasp\x82     QC")));
  const RunResult dumped = dumpIn(dir);
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.err, "");
  EXPECT_EQ(dumped.out,
            "prefix,place,code\n"
            "212555,New York,NY\n"
            "418269,Gasp\u00E9,QC\n"
            "876957,Negril,JM\n");
}

// A field holding a comma or a quote is wrapped in quotes, with each quote doubled. Blanks at
// either end, and a code made only of blanks, are written bare. A place made of bytes past ASCII
// comes out unquoted, as the UTF-8 the last line shows.
TEST(DumpProgram, QuotesOnlyWhereTheCsvNeedsIt) {
  TempDir dir;
  writePair(dir,
            indexRecord("200000", 0, 2) + indexRecord("100000", 0, 1) + indexRecord("300000", 0, 3),
            block(entry("A, \"B\"\xF4,\"") + entry(" lead\xF5  ") +
                  entry("\xB0\xDB\xF8"
                        "AB")));
  const RunResult dumped = dumpIn(dir);
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.out,
            "prefix,place,code\n"
            "100000,\"A, \"\"B\"\"\",\",\"\"\"\n"
            "200000, lead,  \n"
            "300000,\u2591\u2588,AB\n");
}

// The two bytes after the three records make a partial record. Each faulty record is reported with
// its number and key and left out of the CSV. The closing total counts 3 findings, the partial
// record among them, and any finding makes the status 1, though the sound record is still listed.
TEST(DumpProgram, ListsTheSoundKeysAndReportsTheOthers) {
  TempDir dir;
  writePair(dir,
            indexRecord("200000", 0, 1) + indexRecord("300000", 0, 2) +
                indexRecord("400000", 0, 9) + "\x03\x21",
            block(entry("Alpha\xF5"
                        "AA") +
                  entry("Beta\xF6"
                        "BB")));
  const RunResult dumped = dumpIn(dir);
  EXPECT_EQ(dumped.status, 1);
  EXPECT_EQ(dumped.out, "prefix,place,code\n200000,Alpha,AA\n");
  EXPECT_EQ(dumped.err,
            "tel-geo-dump: tel-geo.ndx ends in a partial record of 2 bytes after its 3 whole "
            "records\n"
            "tel-geo-dump: tel-geo.ndx record 1: key 300000: out of tree order: the lookup's "
            "walk for it leaves the tree after record 2\n"
            "tel-geo-dump: tel-geo.ndx record 2: key 400000: entry 9 is past the 2 entries of "
            "block 0\n"
            "tel-geo-dump: 3 findings; 1 of 3 index records are sound and listed\n");
}

// Without -d the program reads the current directory, so the paths begin with "./", and both
// missing files are reported. A directory in place of the data file is reported with the system's
// message, under the path as given with -d.
TEST(DumpProgram, ReportsMissingFiles) {
  TempDir dir;
  const RunResult neither = dumpIn(dir);
  EXPECT_EQ(neither.status, 1);
  EXPECT_EQ(neither.out, "");
  EXPECT_EQ(neither.err,
            "tel-geo-dump: ./tel-geo.ndx: No such file or directory\n"
            "tel-geo-dump: ./tel-geo.dat: No such file or directory\n");
  writeFile(dir.file(format::kIndexFileName), indexRecord("212555", 0, 1));
  ASSERT_EQ(mkdir(dir.file(format::kDataFileName).c_str(), 0700), 0);
  const RunResult unreadable = run(TELGEO_DUMP_PROGRAM, {"-d", dir.path()});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, "tel-geo-dump: " + dir.path() + "/tel-geo.dat: Is a directory\n");
}

// Both spellings read the named directory: the value after -d as a separate argument, and
// --directory= with the value joined to it.
TEST(DumpProgram, ReadsTheDirectoryNamed) {
  TempDir dir;
  writePair(dir, indexRecord("212555", 0, 1), block(entry("New York\xF2NY")));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-d", dir.path()}, {"--directory=" + dir.path()}}) {
    const RunResult dumped = run(TELGEO_DUMP_PROGRAM, args);
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.out, "prefix,place,code\n212555,New York,NY\n");
  }
}

// Every write to /dev/full fails with ENOSPC. So a failed write to standard output must be
// reported, and it ends the run with status 1.
TEST(DumpProgram, ReportsAnOutputThatCannotBeWritten) {
  TempDir dir;
  writePair(dir, indexRecord("212555", 0, 1), block(entry("New York\xF2NY")));
  const RunResult dumped =
      run(TELGEO_DUMP_PROGRAM, {}, {.directory = dir.path(), .outputPath = "/dev/full"});
  EXPECT_EQ(dumped.status, 1);
  EXPECT_EQ(dumped.err, "tel-geo-dump: standard output: No space left on device\n");
}

// rfind(text, 0) == 0 checks that the output starts with the text. Help and version exit 0, while
// each bad command line exits 2 with a message that ends in "; try --help".
TEST(DumpProgram, HelpVersionAndBadCommandLines) {
  const RunResult help = run(TELGEO_DUMP_PROGRAM, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tel-geo-dump [-d DIR]\n", 0), 0u) << help.out;
  const RunResult version = run(TELGEO_DUMP_PROGRAM, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tel-geo-dump (tel-geo) ", 0), 0u) << version.out;
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--bogus"}, "tel-geo-dump: unknown option: --bogus; try --help\n"},
      {{"-d"}, "tel-geo-dump: option needs a value: -d; try --help\n"},
      {{"extra"}, "tel-geo-dump: unexpected argument: extra; try --help\n"},
  };
  for (const auto& [args, err] : bad) {
    const RunResult result = run(TELGEO_DUMP_PROGRAM, args);
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.err, err);
  }
}

}  // namespace
}  // namespace telgeo::testing
