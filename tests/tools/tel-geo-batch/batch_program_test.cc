// tel-geo-batch end to end: the rows it writes for lines and CSV records, its
// JSON, where it finds its pair, how it reports and ends, its progress line,
// and that it answers every key of the shipped pair as tel-geo does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "format/data_format.h"
#include "tests/tools/tools_fixture.h"

namespace telgeo::testing {
namespace {

const std::string kHeader = "number,place,code,status\n";
constexpr std::string_view kAnswerTable = "tel-geo-answers.csv";

// Every status and every path of a place into a row: whole area codes, a
// six-digit prefix (645200) beside unfiled neighbours, a prefix that only
// vanity letters reach (212356, 1-212-FLOWERS), and a place that needs
// quoting in CSV and escaping in JSON, past ASCII as well.
const std::vector<std::string> kSmallTable = {
    "212,New York,NY",
    "212356,Flowers,NY",
    "876,Jamaica,JM",
    "645200,Florida,FL",
    "418,\"Qu\u00E9, \"\"Q\"\"\",QC",
};

// A data directory whose table of answers is a place table of one's own, as
// tel-geo-build reads it: place and code alone.
struct SmallData {
  explicit SmallData(const std::vector<std::string>& rows = kSmallTable) {
    writeFile(dir.file(kAnswerTable), table(rows));
  }
  std::string path() const { return dir.path(); }
  TempDir dir;
};

bool choosesFields(const std::vector<std::string>& args) {
  return std::ranges::any_of(
      args, [](const std::string& arg) { return arg == "-f" || arg.starts_with("--fields"); });
}

bool readsColumns(const std::vector<std::string>& args) {
  return std::ranges::any_of(
      args, [](const std::string& arg) { return arg == "-c" || arg.starts_with("--column"); });
}

// The batch on the small data, with the place, code and status alone unless
// the case chooses its fields: the other fields have tests of their own.
RunResult batch(const SmallData& data, std::vector<std::string> args,
                const RunOptions& options = {}) {
  if (!choosesFields(args)) {
    args.insert(args.begin(),
                {"-f", readsColumns(args) ? "place,code,status" : "number,place,code,status"});
  }
  args.insert(args.begin(), {"-d", data.path()});
  return run(TELGEO_BATCH_PROGRAM, args, options);
}

// One input line and the row it must give.
struct LineCase {
  std::string line;
  std::string row;
};

// All the lines in one run, each row checked against its line.
void expectRows(const std::vector<LineCase>& cases) {
  SmallData pair;
  std::string input;
  for (const LineCase& c : cases) input += c.line + "\n";
  const RunResult placed = batch(pair, {}, {.input = input});
  EXPECT_EQ(placed.status, 0) << placed.err;
  EXPECT_EQ(placed.err, "");
  const std::vector<std::string> lines = linesOf(placed.out);
  ASSERT_EQ(lines.size(), cases.size() + 1) << placed.out;
  EXPECT_EQ(lines[0] + "\n", kHeader);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(lines[i + 1], cases[i].row) << "line: \"" << cases[i].line << '"';
  }
}

TEST(BatchProgram, GivesEachStatus) {
  expectRows({
      {"212555", "212555,New York,NY,found"},
      {"876 957 1234", "876 957 1234,Jamaica,JM,found"},
      {"645-200-1234", "645-200-1234,Florida,FL,found"},
      {"418-555-0100", "418-555-0100,\"Qu\u00E9, \"\"Q\"\"\",QC,found"},
      // Neighbours of a six-digit prefix, and an area code the pair lacks.
      {"645-201-1234", "645-201-1234,,,not-found"},
      {"645-299-1234", "645-299-1234,,,not-found"},
      {"213 555 0100", "213 555 0100,,,not-found"},
      {"555-0100", "555-0100,,,invalid"},
      {"112 555 0100", "112 555 0100,,,invalid"},
      {"212 055 0100", "212 055 0100,,,invalid"},
      {"212 155 0100", "212 155 0100,,,invalid"},
      {"+44 20 7946 0000", "+44 20 7946 0000,,,invalid"},
      {"212 555 0100 99", "212 555 0100 99,,,invalid"},
      {"2125", "2125,,,invalid"},
      {"hello", "hello,,,invalid"},
  });
}

// A handful of the layouts people write; tests/tools/placing/written_number_test.cc holds
// the whole rule table.
TEST(BatchProgram, PlacesTheLayoutsPeopleWrite) {
  expectRows({
      {"(212) 555-0100", "(212) 555-0100,New York,NY,found"},
      {"+1 212 555 0100", "+1 212 555 0100,New York,NY,found"},
      {"1-212-555-0100 x12", "1-212-555-0100 x12,New York,NY,found"},
      {"1-876-957-1234 ext. 12", "1-876-957-1234 ext. 12,Jamaica,JM,found"},
      {"876-957-1234#12", "876-957-1234#12,Jamaica,JM,found"},
      {"+1-645-200-1234;ext=12", "+1-645-200-1234;ext=12,Florida,FL,found"},
      {"1-212-FLOWERS", "1-212-FLOWERS,Flowers,NY,found"},
      {"212.555.0100", "212.555.0100,New York,NY,found"},
      {"12125550100", "12125550100,New York,NY,found"},
      {"tel:+1-876-957-1234", "tel:+1-876-957-1234,Jamaica,JM,found"},
      {"645-200", "645-200,Florida,FL,found"},
      {"212\u2013555\u00A00100", "212\u2013555\u00A00100,New York,NY,found"},
      // Labels after the number, French extensions, full-width digits and
      // the call prefix for abroad.
      {"212-555-0100 (mobile)", "212-555-0100 (mobile),New York,NY,found"},
      {"212-555-0100 cell", "212-555-0100 cell,New York,NY,found"},
      {"418-555-0100 poste 4", "418-555-0100 poste 4,\"Qu\u00E9, \"\"Q\"\"\",QC,found"},
      {"212-555-0100 ex 12", "212-555-0100 ex 12,New York,NY,found"},
      {"\uFF12\uFF11\uFF12-\uFF15\uFF15\uFF15-\uFF10\uFF11\uFF10\uFF10",
       "\uFF12\uFF11\uFF12-\uFF15\uFF15\uFF15-\uFF10\uFF11\uFF10\uFF10,New York,NY,found"},
      {"011 1 212 555 0100", "011 1 212 555 0100,New York,NY,found"},
      {"011 44 20 7946 0000", "011 44 20 7946 0000,,,invalid"},
      {"1-212-FLOWERS", "1-212-FLOWERS,Flowers,NY,found"},
  });
}

TEST(BatchProgram, KeepsTheNumberByteForByteQuotedOnlyWhereNeeded) {
  SmallData pair;
  const std::string input =
      "212,555,0100\n"
      "\"212\" 555-0100\r\n"
      "  212 555 0100\t\n"
      "876 957\n";
  const RunResult placed = batch(pair, {}, {.input = input});
  EXPECT_EQ(placed.status, 0) << placed.err;
  EXPECT_EQ(placed.out,
            kHeader +
                "\"212,555,0100\",New York,NY,found\n"
                "\"\"\"212\"\" 555-0100\",New York,NY,found\n"
                "  212 555 0100\t,New York,NY,found\n"
                "876 957,Jamaica,JM,found\n");
}

// Old Macintosh files and some exports end lines with a lone CR.
TEST(BatchProgram, LfCrLfAndALoneCrEachEndALine) {
  SmallData pair;
  const std::pair<std::string, std::string> cases[] = {
      {"212 555 0100\r645 200 0199\r",
       "212 555 0100,New York,NY,found\n645 200 0199,Florida,FL,found\n"},
      {"212555\r\n876957\n645200\r",
       "212555,New York,NY,found\n876957,Jamaica,JM,found\n"
       "645200,Florida,FL,found\n"},
      {"212\r555\r\n", "212,,,invalid\n555,,,invalid\n"},
      // A CR, then CR LF: two line ends, the second around an empty line.
      {"876957\r\r\n212555", "876957,Jamaica,JM,found\n,,,invalid\n212555,New York,NY,found\n"},
      {"\r\r", ",,,invalid\n,,,invalid\n"},
  };
  for (const auto& [input, rows] : cases) {
    const RunResult placed = batch(pair, {}, {.input = input});
    EXPECT_EQ(placed.status, 0) << placed.err;
    EXPECT_EQ(placed.out, kHeader + rows) << "input: \"" << input << '"';
  }
}

// A CR LF split by the end of a read is one line end: a file comes in reads
// of 1 MiB, and the CR is the last byte of the first read, or of the second
// after a line longer than a read.
TEST(BatchProgram, ACrLfAcrossTwoReadsIsOneLineEnd) {
  SmallData pair;
  constexpr std::size_t kRead = 1 << 20;
  for (const std::size_t blanks : {kRead - 1, 2 * kRead - 1}) {
    writeFile(pair.dir.file("numbers.txt"), std::string(blanks, ' ') + "\r\n212555\r\n");
    const RunResult placed = batch(pair, {"--max-record=4194304", pair.dir.file("numbers.txt")});
    EXPECT_EQ(placed.status, 0) << placed.err;
    const std::vector<std::string> rows = linesOf(placed.out);
    ASSERT_EQ(rows.size(), 3u) << blanks << " blanks";
    EXPECT_EQ(rows[2], "212555,New York,NY,found") << blanks << " blanks";
  }
}

TEST(BatchProgram, EmptyLinesAndALastLineWithoutALineEnd) {
  SmallData pair;
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\n", ",,,invalid\n"},
      {"\r\n", ",,,invalid\n"},
      {"\n\n", ",,,invalid\n,,,invalid\n"},
      {"212555", "212555,New York,NY,found\n"},
      {"212555\n\n876957", "212555,New York,NY,found\n,,,invalid\n876957,Jamaica,JM,found\n"},
      {"212555\r\n\r\n876 957", "212555,New York,NY,found\n,,,invalid\n876 957,Jamaica,JM,found\n"},
  };
  for (const auto& [input, rows] : cases) {
    const RunResult placed = batch(pair, {}, {.input = input});
    EXPECT_EQ(placed.status, 0) << placed.err;
    EXPECT_EQ(placed.out, kHeader + rows) << "input: \"" << input << '"';
  }
}

// Lines cut by the program's reads, and one line longer than a read: every
// row still in its place, from a pipe and from a file.
TEST(BatchProgram, LinesLongerThanAReadAndManyLines) {
  SmallData pair;
  const std::string cycle[] = {"212 555 0100", "876-957", "", "645 201 0000", "(645) 200-9999 x7"};
  const std::string rowOf[] = {"212 555 0100,New York,NY,found",
                               "876-957,Jamaica,JM,found",
                               ",,,invalid",
                               "645 201 0000,,,not-found",
                               "(645) 200-9999 x7,Florida,FL,found"};
  std::string input;
  std::string rows = kHeader;
  for (int i = 0; i < 200000; ++i) {
    input += cycle[i % 5] + (i % 3 == 0 ? "\r\n" : "\n");
    rows += rowOf[i % 5] + "\n";
  }
  const std::string longLine = std::string(3 << 20, ' ') + "876 957 1234";
  input += longLine;
  rows += longLine + ",Jamaica,JM,found\n";
  writeFile(pair.dir.file("numbers.txt"), input);
  const std::string most = "--max-record=4194304";
  for (const RunResult& placed :
       {batch(pair, {most}, {.input = input}), batch(pair, {most, pair.dir.file("numbers.txt")})}) {
    EXPECT_EQ(placed.status, 0) << placed.err;
    EXPECT_TRUE(placed.out == rows)
        << "the rows differ; output is " << placed.out.size() << " bytes, expected " << rows.size();
  }
  // A file comes in large pieces, placed half and half at once; a pipe in
  // small ones, placed in turn.  The JSON must not tell them apart either.
  const RunResult piped = batch(pair, {most, "--json"}, {.input = input});
  const RunResult read = batch(pair, {most, "--json", pair.dir.file("numbers.txt")});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(piped.out.size(), read.out.size());
  EXPECT_TRUE(piped.out == read.out) << "the JSON from a file and from a pipe differ";
}

// Reads JSON Lines on standard input: the whole must end in a line end, and
// each line must be strict UTF-8 holding one JSON object, read by Python's
// strict parser (no raw control character in a string).  Writes each object
// back as its members in order, every non-ASCII character as \uXXXX, so
// that the test compares values without trusting the program's own escapes.
constexpr char kJsonLinesCheck[] = R"(
import json, sys
class Members(list): pass
data = sys.stdin.buffer.read()
if data and not data.endswith(b"\n"): sys.exit("the output does not end in a line end")
for line in data.split(b"\n")[:-1]:
    value = json.loads(line.decode("utf-8"), object_pairs_hook=Members)
    if not isinstance(value, Members): sys.exit("not an object: %r" % line)
    print(json.dumps(value))
)";

std::vector<std::string> jsonAsPythonSeesIt(const std::string& jsonLines) {
  const RunResult checked =
      run("/usr/bin/env", {"python3", "-c", kJsonLinesCheck}, {.input = jsonLines});
  EXPECT_EQ(checked.status, 0) << "invalid JSON Lines: " << checked.err;
  return linesOf(checked.out);
}

// Members as Python's json.dumps writes them back: each value a JSON text
// already (a quoted string with Python's escapes, or null).
using Members = std::vector<std::pair<std::string, std::string>>;

std::string dumped(const Members& members) {
  std::string text = "[";
  for (const auto& [name, value] : members) {
    if (text.size() > 1) text += ", ";
    text += "[\"" + name + "\", " + value + "]";
  }
  return text + "]";
}

Members with(Members members, const Members& more) {
  members.insert(members.end(), more.begin(), more.end());
  return members;
}

const Members kNewYork = {{"place", "\"New York\""}, {"code", "\"NY\""}, {"status", "\"found\""}};
const Members kJamaica = {{"place", "\"Jamaica\""}, {"code", "\"JM\""}, {"status", "\"found\""}};
const Members kFlorida = {{"place", "\"Florida\""}, {"code", "\"FL\""}, {"status", "\"found\""}};
const Members kQuebec = {
    {"place", R"("Qu\u00e9, \"Q\"")"}, {"code", "\"QC\""}, {"status", "\"found\""}};
const Members kNotFound = {{"place", "null"}, {"code", "null"}, {"status", "\"not-found\""}};
const Members kInvalid = {{"place", "null"}, {"code", "null"}, {"status", "\"invalid\""}};

TEST(BatchProgram, JsonHasOneObjectALine) {
  SmallData pair;
  const RunResult placed = batch(pair, {"--json"}, {.input = "212 555\n418555\n213555\n\n"});
  EXPECT_EQ(placed.status, 0) << placed.err;
  EXPECT_EQ(placed.out,
            "{\"number\":\"212 555\",\"place\":\"New York\",\"code\":\"NY\",\"status\":\"found\"}\n"
            "{\"number\":\"418555\",\"place\":\"Qu\u00E9, \\\"Q\\\"\",\"code\":\"QC\","
            "\"status\":\"found\"}\n"
            "{\"number\":\"213555\",\"place\":null,\"code\":null,\"status\":\"not-found\"}\n"
            "{\"number\":\"\",\"place\":null,\"code\":null,\"status\":\"invalid\"}\n");
}

// Whatever bytes a line holds, the output is valid JSON that gives the line
// back: valid UTF-8 as it is, control characters escaped, and one U+FFFD for
// each byte that starts no character, each sequence broken off, and each
// whole sequence that spells no character (overlong, surrogate, too large).
TEST(BatchProgram, JsonIsValidWhateverTheBytes) {
  struct Case {
    std::string line;
    std::string numberSeen;  // as Python writes the decoded string back
    Members answer;
  };
  const Case cases[] = {
      {"\xFF"
       "212555",
       R"("\ufffd212555")",
       kNewYork},
      {"\xFF", R"("\ufffd")", kInvalid},
      {"212\x01"
       "555",
       R"("212\u0001555")",
       kNewYork},
      // A NUL byte is dropped, and reported.
      {std::string("212\0"
                   "555",
                   7),
       R"("212555")",
       kNewYork},
      {"212\x1B"
       "555\t",
       R"("212\u001b555\t")",
       kNewYork},
      {"212\x7F"
       "555",
       R"("212\u007f555")",
       kNewYork},
      {"\"212\" 555", R"("\"212\" 555")", kNewYork},
      {"212\\555", R"("212\\555")", kNewYork},
      {"212 555 0100\r", R"("212 555 0100")", kNewYork},
      {"212\x0B"
       "555",
       R"("212\u000b555")",
       kNewYork},
      {"212\u2013555\u2028", R"("212\u2013555\u2028")", kNewYork},
      {"876957 \xF0\x9F\x93\x9E", R"("876957 \ud83d\udcde")", kJamaica},
      // Broken off at the end of the line, and before the next byte.
      {"876957\xE2\x80", R"("876957\ufffd")", kJamaica},
      {"876\xE2\x80"
       "957",
       R"("876\ufffd957")",
       kJamaica},
      // A lead no character has, then a stray continuation byte; a surrogate
      // and a code point past U+10FFFF, each a whole sequence; a stray byte.
      {"\xC0\xAF"
       "876957",
       R"("\ufffd\ufffd876957")",
       kJamaica},
      {"\xED\xA0\x80"
       "645200",
       R"("\ufffd645200")",
       kFlorida},
      {"\xF4\x90\x80\x80"
       "645200",
       R"("\ufffd645200")",
       kFlorida},
      {"\x80"
       "213555",
       R"("\ufffd213555")",
       kNotFound},
      {"418\xC3\xA9"
       "555",
       R"("418\u00e9555")",
       kQuebec},
  };
  SmallData pair;
  std::string input;
  for (const Case& c : cases) input += c.line + "\n";
  const RunResult placed = batch(pair, {"--json"}, {.input = input});
  EXPECT_EQ(placed.status, 1) << placed.err;
  EXPECT_EQ(placed.err, "tel-geo-batch: standard input:4: a NUL byte, dropped\n");
  const std::vector<std::string> seen = jsonAsPythonSeesIt(placed.out);
  ASSERT_EQ(seen.size(), std::size(cases)) << placed.out;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], dumped(with({{"number", cases[i].numberSeen}}, cases[i].answer)))
        << "line " << i + 1;
  }
}

// A table as spreadsheets export it: CR LF, quoted fields with commas,
// quotes and line ends, an empty field, a short record and a long one.
const std::string kContacts =
    "id,phone,note\r\n"
    "1,(212) 555-0100,\"hello, world\"\r\n"
    "2,\"876 957 1234\",\"say \"\"hi\"\"\"\r\n"
    "3,\"212\r\n555-0100\",\"two\nlines\"\r\n"
    "4,999,\r\n"
    "5\r\n"
    "6, 645-200-1234 ,note,extra\r\n";

// The short record is padded; the long one's extra field follows the answer.
const std::string kContactsPlaced =
    "id,phone,note,place,code,status\n"
    "1,(212) 555-0100,\"hello, world\",New York,NY,found\n"
    "2,876 957 1234,\"say \"\"hi\"\"\",Jamaica,JM,found\n"
    "3,\"212\r\n555-0100\",\"two\nlines\",New York,NY,found\n"
    "4,999,,,,invalid\n"
    "5,,,,,invalid\n"
    "6, 645-200-1234 ,note,Florida,FL,found,extra\n";

// The long record, on the table's line 9, counted from its own line ends.
std::string contactsReport(const std::string& file) {
  return "tel-geo-batch: " + file + ":9: 4 fields, the header 3: the rest follow the answer\n";
}

TEST(BatchProgram, PassesACsvTableThroughByColumnNameOrNumber) {
  SmallData pair;
  writeFile(pair.dir.file("contacts.csv"), kContacts);
  for (const char* column : {"phone", "2"}) {
    for (const RunResult& placed :
         {batch(pair, {"-c", column, pair.dir.file("contacts.csv")}),
          batch(pair, {std::string("--column=") + column}, {.input = kContacts})}) {
      EXPECT_EQ(placed.status, 1) << placed.err;
      EXPECT_TRUE(placed.err == contactsReport(pair.dir.file("contacts.csv")) ||
                  placed.err == contactsReport("standard input"))
          << placed.err;
      EXPECT_EQ(placed.out, kContactsPlaced) << "column " << column;
    }
  }
}

TEST(BatchProgram, AColumnIsAHeaderNameBeforeANumber) {
  SmallData pair;
  const RunResult placed = batch(pair, {"-c", "1"}, {.input = "x,1\n212555,876957\n"});
  EXPECT_EQ(placed.status, 0) << placed.err;
  EXPECT_EQ(placed.out, "x,1,place,code,status\n212555,876957,Jamaica,JM,found\n");
}

TEST(BatchProgram, CsvTableAsJson) {
  SmallData pair;
  const RunResult placed = batch(pair, {"-c", "phone", "--json"}, {.input = kContacts});
  EXPECT_EQ(placed.status, 1);
  EXPECT_EQ(placed.err, contactsReport("standard input"));
  EXPECT_EQ(linesOf(placed.out)[0],
            R"({"id":"1","phone":"(212) 555-0100","note":"hello, world",)"
            R"("place":"New York","code":"NY","status":"found"})");
  const std::vector<std::string> seen = jsonAsPythonSeesIt(placed.out);
  const std::vector<std::string> expected = {
      dumped(
          with({{"id", R"("1")"}, {"phone", R"("(212) 555-0100")"}, {"note", R"("hello, world")"}},
               kNewYork)),
      dumped(with({{"id", R"("2")"}, {"phone", R"("876 957 1234")"}, {"note", R"("say \"hi\"")"}},
                  kJamaica)),
      dumped(
          with({{"id", R"("3")"}, {"phone", R"("212\r\n555-0100")"}, {"note", R"("two\nlines")"}},
               kNewYork)),
      dumped(with({{"id", R"("4")"}, {"phone", R"("999")"}, {"note", R"("")"}}, kInvalid)),
      dumped(with({{"id", R"("5")"}, {"phone", R"("")"}, {"note", R"("")"}}, kInvalid)),
      // A field past the header follows the answer, named by its column number.
      dumped(with(with({{"id", R"("6")"}, {"phone", R"(" 645-200-1234 ")"}, {"note", R"("note")"}},
                       kFlorida),
                  {{"4", R"("extra")"}})),
  };
  EXPECT_EQ(seen, expected);
}

TEST(BatchProgram, CsvJsonIsValidWhateverTheHeaderAndFieldsHold) {
  SmallData pair;
  const std::string input =
      "\"na\"\"me\\\",\xFF,\"tab\t\x01\"\n"
      "\"\xC3\xA9\x80\",212555,\"\x1F\"\n";
  const RunResult placed = batch(pair, {"-c", "2", "--json"}, {.input = input});
  EXPECT_EQ(placed.status, 0) << placed.err;
  const std::vector<std::string> seen = jsonAsPythonSeesIt(placed.out);
  EXPECT_EQ(seen,
            std::vector<std::string>{dumped(with({{R"(na\"me\\)", R"("\u00e9\ufffd")"},
                                                  {R"(\ufffd)", R"("212555")"},
                                                  {R"(tab\t\u0001)", R"("\u001f")"}},
                                                 kNewYork))});
}

// CSV rows stand under the first file's header, so a file with another
// header is skipped; JSON rows name their own members, so any header goes.
TEST(BatchProgram, EachCsvFileHasItsOwnHeader) {
  SmallData pair;
  writeFile(pair.dir.file("first.csv"), "id,phone\n1,212555\n");
  writeFile(pair.dir.file("second.csv"), "phone,id\n876957,2\n");
  writeFile(pair.dir.file("third.csv"), "name,tel\nx,645200\n");
  writeFile(pair.dir.file("fourth.csv"), "\xEF\xBB\xBFid,phone\n4,645200\n");
  const std::vector<std::string> files = {"first.csv", "second.csv", "third.csv", "fourth.csv"};
  std::vector<std::string> args = {"-c", "phone"};
  args.insert(args.end(), files.begin(), files.end());
  const RunResult placed = batch(pair, args, {.directory = pair.path()});
  EXPECT_EQ(placed.status, 3);
  EXPECT_EQ(placed.out,
            "id,phone,place,code,status\n"
            "1,212555,New York,NY,found\n"
            "4,645200,Florida,FL,found\n");
  EXPECT_EQ(placed.err,
            "tel-geo-batch: second.csv: its header is not first.csv's; file skipped\n"
            "tel-geo-batch: third.csv: no column phone in the header, which has 2 columns: "
            "\"name\", \"tel\"; file skipped\n");

  args.push_back("--json");
  const RunResult json = batch(pair, args, {.directory = pair.path()});
  EXPECT_EQ(json.status, 3);
  EXPECT_EQ(json.out,
            R"({"id":"1","phone":"212555","place":"New York","code":"NY","status":"found"})"
            "\n"
            R"({"phone":"876957","id":"2","place":"Jamaica","code":"JM","status":"found"})"
            "\n"
            R"({"id":"4","phone":"645200","place":"Florida","code":"FL","status":"found"})"
            "\n");
  EXPECT_EQ(json.err,
            "tel-geo-batch: third.csv: no column phone in the header, which has 2 columns: "
            "\"name\", \"tel\"; file skipped\n");
}

// Faulty quoting is read as spreadsheets and Python's csv module read it:
// every record still gives its own row, and each fault is reported with its
// line, ending the run with status 1.
TEST(BatchProgram, FaultyQuotingLosesNoRecord) {
  SmallData pair;
  struct Case {
    std::string what;
    std::string input;
    std::string rows;
    std::string err;
  };
  const Case cases[] = {
      {"text after a closing quote",
       "id,note,phone\n1,\"a\" b,212 555 0100\n2,ok,645 200 0199\n3,ok,876 957 1234\n",
       "id,note,phone,place,code,status\n1,a b,212 555 0100,New York,NY,found\n"
       "2,ok,645 200 0199,Florida,FL,found\n3,ok,876 957 1234,Jamaica,JM,found\n",
       "tel-geo-batch: standard input:2: text after a closing quote, read as more of the "
       "field\n"},
      {"a quote inside an unquoted field",
       "id,note,phone\n1,5\" disk,212555\n2,ok,876957\n",
       "id,note,phone,place,code,status\n1,\"5\"\" disk\",212555,New York,NY,found\n"
       "2,ok,876957,Jamaica,JM,found\n",
       "tel-geo-batch: standard input:2: a quote inside an unquoted field, read as a "
       "character of it\n"},
      {"a quote never closed",
       "id,note,phone\n1,ok,212555\n2,\"open,876957\n3,x,645200\n",
       "id,note,phone,place,code,status\n1,ok,212555,New York,NY,found\n"
       "2,\"open,876957\n3,x,645200\n\",,,,invalid\n",
       "tel-geo-batch: standard input:3: a quote opened here is never closed: the rest of the "
       "input is one field\n"},
  };
  for (const Case& c : cases) {
    const RunResult placed = batch(pair, {"-c", "phone"}, {.input = c.input});
    EXPECT_EQ(placed.status, 1) << c.what;
    EXPECT_EQ(placed.out, c.rows) << c.what;
    EXPECT_EQ(placed.err, c.err) << c.what;
  }
}

// The answer stands under its own names however wide a record is.
TEST(BatchProgram, ShortRecordsArePaddedAndLongOnesReported) {
  SmallData pair;
  const std::string input =
      "name,phone,email\n"
      "A,212 555 0100\n"
      "B\n"
      "\n"
      "C,876 957,c@example.com,extra,more\n";
  const RunResult placed = batch(pair, {"-c", "phone"}, {.input = input});
  EXPECT_EQ(placed.status, 1);
  EXPECT_EQ(placed.out,
            "name,phone,email,place,code,status\n"
            "A,212 555 0100,,New York,NY,found\n"
            "B,,,,,invalid\n"
            ",,,,,invalid\n"
            "C,876 957,c@example.com,Jamaica,JM,found,extra,more\n");
  EXPECT_EQ(placed.err,
            "tel-geo-batch: standard input:5: 5 fields, the header 3: the rest follow the "
            "answer\n");
}

// A byte order mark before the header or the first line is no part of it.
TEST(BatchProgram, DropsAByteOrderMark) {
  SmallData pair;
  const std::string mark = "\xEF\xBB\xBF";
  const RunResult csv = batch(pair, {"-c", "Name"}, {.input = mark + "Name,x\n212555,1\n"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, "Name,x,place,code,status\n212555,1,New York,NY,found\n");
  const RunResult json =
      batch(pair, {"-c", "Name", "--json"}, {.input = mark + "Name,x\n212555,1\n"});
  EXPECT_EQ(json.out,
            R"({"Name":"212555","x":"1","place":"New York","code":"NY","status":"found"})"
            "\n");
  writeFile(pair.dir.file("numbers.txt"), mark + "876957\n" + mark + "212555\n");
  const RunResult lines = batch(pair, {pair.dir.file("numbers.txt")}, {});
  EXPECT_EQ(lines.status, 0) << lines.err;
  // Only at the start of a file: later it is a byte of a line like any other.
  EXPECT_EQ(lines.out, kHeader + "876957,Jamaica,JM,found\n" + mark + "212555,New York,NY,found\n");
  // A mark that comes over two reads of a pipe is dropped as well.
  const RunResult split = run("/bin/bash",
                              {"-c",
                               "{ printf '\\357'; sleep 0.2; printf '\\273\\277212555\\n'; } | "
                               "\"$0\" -d \"$1\" -f number,place,code,status",
                               TELGEO_BATCH_PROGRAM,
                               pair.path()});
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.out, kHeader + "212555,New York,NY,found\n");
  for (const std::string& alone : {mark, mark.substr(0, 2)}) {
    const RunResult short_ = batch(pair, {}, {.input = alone});
    EXPECT_EQ(short_.out, kHeader + (alone == mark ? "" : alone + ",,,invalid\n"));
  }
}

// No input column is hidden: an added column whose name the table has gets
// _2 (or the first free number) after it, in CSV and JSON alike, and in JSON
// a name the header repeats is made unique the same way.
TEST(BatchProgram, AddedColumnsNeverTakeAnInputColumnsName) {
  SmallData pair;
  const RunResult csv =
      batch(pair, {"-c", "from"}, {.input = "from,status,place_2,place\n+12125550100,done,a,b\n"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "from,status,place_2,place,place_3,code,status_2\n"
            "+12125550100,done,a,b,New York,NY,found\n");
  const RunResult json = batch(pair,
                               {"--json", "-c", "from"},
                               {.input = "from,status,code,code\n+12125550100,completed,x,y\n"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(jsonAsPythonSeesIt(json.out),
            std::vector<std::string>{dumped({{"from", R"("+12125550100")"},
                                             {"status", R"("completed")"},
                                             {"code", R"("x")"},
                                             {"code_2", R"("y")"},
                                             {"place", R"("New York")"},
                                             {"code_3", R"("NY")"},
                                             {"status_2", R"("found")"}})});
}

// Tables whose first record is data, as call-record systems write them.
TEST(BatchProgram, TablesWithoutAHeader) {
  SmallData pair;
  const std::string input = "2026-12-01,212 555 0100,30\n2026-12-02,876 957 1234\n";
  const RunResult csv = batch(pair, {"-H", "-c", "2"}, {.input = input});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "2026-12-01,212 555 0100,30,New York,NY,found\n"
            "2026-12-02,876 957 1234,,Jamaica,JM,found\n");
  const RunResult json = batch(pair, {"--no-header", "--json", "-c", "2"}, {.input = input});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(linesOf(json.out)[1],
            R"({"1":"2026-12-02","2":"876 957 1234","3":"","place":"Jamaica","code":"JM",)"
            R"("status":"found"})");

  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"-H", "-c", "phone"},
       "tel-geo-batch: without a header, a column must be a number from 1, not phone\n"},
      {{"-H", "-c", "4"},
       "tel-geo-batch: standard input: no column 4 in the first record, which has 3 fields\n"},
  };
  for (const auto& [args, err] : bad) {
    const RunResult refused = batch(pair, args, {.input = input});
    EXPECT_EQ(refused.status, 2) << args[2];
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, err);
  }
}

TEST(BatchProgram, AnUnknownColumnInTheFirstTableStopsTheRun) {
  SmallData pair;
  writeFile(pair.dir.file("contacts.csv"), kContacts);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-c", "mobile", "contacts.csv"},
       "tel-geo-batch: contacts.csv: no column mobile "
       "in the header, which has 3 columns: \"id\", \"phone\", \"note\"\n"},
      {{"-c", "4", "contacts.csv"},
       "tel-geo-batch: contacts.csv: no column 4 "
       "in the header, which has 3 columns: \"id\", \"phone\", \"note\"\n"},
      {{"-c", "0", "contacts.csv"},
       "tel-geo-batch: contacts.csv: no column 0 "
       "in the header, which has 3 columns: \"id\", \"phone\", \"note\"\n"},
      {{"-c", "mobile", "--json", "-"},
       "tel-geo-batch: standard input: no column mobile "
       "in the header, which has 3 columns: \"id\", \"phone\", \"note\"\n"},
      // The first table read, after a file that could not be.
      {{"-c", "mobile", "missing.csv", "contacts.csv"},
       "tel-geo-batch: missing.csv: No such file or directory\n"
       "tel-geo-batch: contacts.csv: no column mobile "
       "in the header, which has 3 columns: \"id\", \"phone\", \"note\"\n"},
  };
  for (const Case& c : cases) {
    const RunResult placed = batch(pair, c.args, {.directory = pair.path(), .input = kContacts});
    EXPECT_EQ(placed.status, 2) << c.args[1];
    EXPECT_EQ(placed.out, "") << c.args[1];
    EXPECT_EQ(placed.err, c.err);
  }
}

TEST(BatchProgram, BadFilesAmongGoodOnes) {
  SmallData pair;
  writeFile(pair.dir.file("first.txt"), "212555\n");
  writeFile(pair.dir.file("last.txt"), "876957\n");
  ASSERT_EQ(mkdir(pair.dir.file("folder").c_str(), 0700), 0);
  const RunResult placed =
      batch(pair, {"first.txt", "missing.txt", "folder", "last.txt"}, {.directory = pair.path()});
  EXPECT_EQ(placed.status, 3);
  EXPECT_EQ(placed.out, kHeader + "212555,New York,NY,found\n876957,Jamaica,JM,found\n");
  EXPECT_EQ(placed.err,
            "tel-geo-batch: missing.txt: No such file or directory\n"
            "tel-geo-batch: folder: Is a directory\n");
}

TEST(BatchProgram, StandardInputAmongFiles) {
  SmallData pair;
  writeFile(pair.dir.file("first.txt"), "212555\n");
  writeFile(pair.dir.file("last.txt"), "645200");
  const RunResult placed = batch(pair,
                                 {"first.txt", "-", "last.txt"},
                                 {.directory = pair.path(), .input = "876957\n213555\n"});
  EXPECT_EQ(placed.status, 0) << placed.err;
  EXPECT_EQ(placed.out,
            kHeader +
                "212555,New York,NY,found\n"
                "876957,Jamaica,JM,found\n"
                "213555,,,not-found\n"
                "645200,Florida,FL,found\n");
}

TEST(BatchProgram, HelpVersionAndBadCommandLines) {
  const RunResult help = run(TELGEO_BATCH_PROGRAM, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(
      help.out.rfind(
          "Usage: tel-geo-batch [-d DIR | -t TABLE] [-c COLUMN]... [-H] [-s CHAR] [-f FIELDS]\n",
          0),
      0u)
      << help.out;
  const RunResult version = run(TELGEO_BATCH_PROGRAM, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tel-geo-batch (tel-geo) ", 0), 0u) << version.out;
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--bogus"}, "tel-geo-batch: unknown option: --bogus; try --help\n"},
      {{"-x", "numbers.txt"}, "tel-geo-batch: unknown option: -x; try --help\n"},
      {{"-c"}, "tel-geo-batch: option needs a value: -c; try --help\n"},
      {{"-d"}, "tel-geo-batch: option needs a value: -d; try --help\n"},
      {{"-H"}, "tel-geo-batch: -H goes with -c; try --help\n"},
      {{"-d", ".", "-t", "table.csv"}, "tel-geo-batch: -d and -t do not go together; try --help\n"},
      {{"-f", "place,colour"},
       "tel-geo-batch: no field \"colour\" for -f; the fields are "
       "number,e164,place,code,country,time_zone,kind,status,zone_source,utc_offset,"
       "local_time,callable,callable_from,callable_until\n"},
      {{"-f", ""},
       "tel-geo-batch: no field \"\" for -f; the fields are "
       "number,e164,place,code,country,time_zone,kind,status,zone_source,utc_offset,"
       "local_time,callable,callable_from,callable_until\n"},
      {{"-f", "place,code,place"}, "tel-geo-batch: -f names place twice\n"},
      {{"-c", "phone", "-f", "number,place"},
       "tel-geo-batch: -f number goes without -c: the number is the table's own column\n"},
  };
  for (const auto& [args, err] : bad) {
    const RunResult result = run(TELGEO_BATCH_PROGRAM, args, {.input = "212555\n"});
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
    EXPECT_EQ(result.err, err);
  }
}

// A table of answers with problems places nothing: every problem is
// reported with its line, as tel-geo-build reports a place table's.
TEST(BatchProgram, RefusesABadTableOfAnswers) {
  TempDir data;
  const std::string path = data.file(std::string(kAnswerTable));
  const auto refused = [&](const std::string& tableText) {
    writeFile(path, tableText);
    const RunResult placed =
        run(TELGEO_BATCH_PROGRAM, {"-d", data.path()}, {.input = "212555\n876957\n"});
    EXPECT_EQ(placed.status, 4) << tableText;
    EXPECT_EQ(placed.out, "") << tableText;
    return placed.err;
  };
  EXPECT_EQ(refused("prefix,place,code,country,time_zone,kind\n"
                    "212,New York,NY,US,America/New_York,fixed-line-or-mobile\n"
                    "21,Short,NY,US,,\n"
                    "212,Twice,NY,US,,\n"
                    "876,Jamaica,JM,Jamaica,,\n"
                    "877,Place,JM,JM,America/Jamaica  America/Nassau,\n"
                    "878,Place,JM,JM,,Toll Free\n"
                    "800,,US,,,toll-free\n"
                    "801,Salt Lake City,,US,,\n"
                    "8012345,Salt Lake City,UT,US,,\n"
                    "802,\"Bad\x01\",VT,US,,\n"),
            "tel-geo-batch: " + path + ":3: prefix \"21\" is not 3 to 7 digits\n" +
                "tel-geo-batch: " + path + ":4: prefix 212 is given twice: first on line 2\n" +
                "tel-geo-batch: " + path + ":5: country \"Jamaica\" is not two capital letters\n" +
                "tel-geo-batch: " + path +
                ":6: time_zone \"America/Jamaica  America/Nassau\" "
                "is not time zone names with one blank between two\n" +
                "tel-geo-batch: " + path +
                ":7: kind \"Toll Free\" is not lower-case words "
                "joined by hyphens\n" +
                "tel-geo-batch: " + path + ":8: code \"US\" is given without a place\n" +
                "tel-geo-batch: " + path + ":9: code \"\" is not 2 characters long\n" +
                "tel-geo-batch: " + path +
                ":11: place \"Bad\\x01\" is not UTF-8 text "
                "without control characters\n" +
                "tel-geo-batch: " + path + ": 8 problems in the table; nothing placed\n");
  // The header names the columns it has, the lookup's three first.
  for (const std::string header : {"place,prefix,code",
                                   "prefix,place,code,colour",
                                   "prefix,place,code,kind,kind",
                                   "prefix,place"}) {
    EXPECT_EQ(refused(header + "\n212,New York,NY\n"),
              "tel-geo-batch: " + path +
                  ":1: missing or wrong header: the first line must be "
                  "prefix,place,code, then any of country, time_zone, zone_source and kind\n" +
                  "tel-geo-batch: " + path + ": 1 problem in the table; nothing placed\n")
        << header;
  }
  EXPECT_EQ(refused("prefix,place,code\n"), "tel-geo-batch: " + path + ": the table has no rows\n");
  EXPECT_EQ(refused(std::string("prefix,place,code\n212,New \xC3York,NY\n")),
            "tel-geo-batch: " + path +
                ":2: place \"New \xC3York\" is not UTF-8 text without "
                "control characters\n" +
                "tel-geo-batch: " + path + ": 1 problem in the table; nothing placed\n");
}

TEST(BatchProgram, RefusesADirectoryWithoutData) {
  TempDir empty;
  const RunResult placed = run(TELGEO_BATCH_PROGRAM, {"-d", empty.path()}, {.input = "212555\n"});
  EXPECT_EQ(placed.status, 4);
  EXPECT_EQ(placed.out, "");
  EXPECT_EQ(placed.err,
            "tel-geo-batch: " + empty.path() + "/" + std::string(kAnswerTable) +
                ": No such file or directory\n");
}

// A copy of the program, runnable, in `directory`.
std::string copyProgramInto(const std::string& directory) {
  std::filesystem::create_directories(directory);
  const std::string copy = directory + "/tel-geo-batch";
  std::filesystem::copy_file(TELGEO_BATCH_PROGRAM, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  return copy;
}

// Each place the program may take its data from holds a table of its own,
// so the answer for 999555 names the one it took.
TEST(BatchProgram, FindsItsData) {
  const auto pairNamed = [](const std::string& place, const std::string& code) {
    return std::vector<std::string>{"999," + place + "," + code};
  };
  SmallData current(pairNamed("Current", "CU"));
  SmallData named(pairNamed("Named", "NA"));
  SmallData beside(pairNamed("Beside", "BE"));
  const std::string besideProgram = copyProgramInto(beside.path() + "/programs");
  const std::string table(kAnswerTable);
  std::filesystem::copy_file(beside.dir.file(table), beside.path() + "/programs/" + table);
  // An installation: the program in PREFIX/bin, its data in PREFIX/share/tel-geo.
  SmallData installed(pairNamed("Installed", "IN"));
  const std::string installedProgram = copyProgramInto(installed.path() + "/prefix/bin");
  std::filesystem::create_directories(installed.path() + "/prefix/share/tel-geo");
  std::filesystem::copy_file(installed.dir.file(table),
                             installed.path() + "/prefix/share/tel-geo/" + table);
  // A table of one's own, wherever it is.
  SmallData own(pairNamed("Own", "OW"));
  TempDir elsewhere;

  struct Case {
    std::string what;
    std::string program;
    std::vector<std::string> args;
    std::string directory;
    std::string row;
  };
  const Case cases[] = {
      {"the current directory before the program's",
       TELGEO_BATCH_PROGRAM,
       {},
       current.path(),
       "999555,Current,CU,found"},
      {"the current directory before a copy's",
       besideProgram,
       {},
       current.path(),
       "999555,Current,CU,found"},
      {"beside the program", besideProgram, {}, elsewhere.path(), "999555,Beside,BE,found"},
      {"-d before the current directory",
       besideProgram,
       {"-d", named.path()},
       current.path(),
       "999555,Named,NA,found"},
      {"--directory",
       TELGEO_BATCH_PROGRAM,
       {"--directory=" + named.path()},
       elsewhere.path(),
       "999555,Named,NA,found"},
      {"the installed data", installedProgram, {}, elsewhere.path(), "999555,Installed,IN,found"},
      // The shipped table beside the built program places no 999.
      {"the build tree's data", TELGEO_BATCH_PROGRAM, {}, elsewhere.path(), "999555,,,not-found"},
      {"-t before the current directory",
       TELGEO_BATCH_PROGRAM,
       {"-t", own.dir.file(table)},
       current.path(),
       "999555,Own,OW,found"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-f", "number,place,code,status"});
    const RunResult placed = run(c.program, args, {.directory = c.directory, .input = "999555\n"});
    EXPECT_EQ(placed.status, 0) << c.what << ": " << placed.err;
    EXPECT_EQ(placed.out, kHeader + c.row + "\n") << c.what;
  }
}

// Enough lines for several of the program's writes.
std::string manyNumbers() {
  std::string numbers;
  for (int i = 0; i < 300000; ++i) numbers += "212 555 0100\n";
  return numbers;
}

TEST(BatchProgram, ReportsAnOutputThatCannotBeWritten) {
  SmallData pair;
  for (const std::string& input : {std::string("212555\n"), manyNumbers()}) {
    const RunResult placed = batch(pair, {}, {.input = input, .outputPath = "/dev/full"});
    EXPECT_EQ(placed.status, 5) << input.size() << " bytes in";
    EXPECT_EQ(placed.err, "tel-geo-batch: standard output: No space left on device\n");
  }
}

TEST(BatchProgram, EndsQuietlyWhenItsReaderHasGone) {
  SmallData pair;
  for (const std::string& input : {std::string("212555\n"), manyNumbers()}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--json"}, {"-c", "1"}}) {
      const RunResult placed = batch(pair, args, {.input = input, .closedOutput = true});
      EXPECT_EQ(placed.status, 0) << input.size() << " bytes in";
      EXPECT_EQ(placed.signal, 0);
      EXPECT_EQ(placed.err, "");
    }
  }
}

// Input that pauses gets its rows at once: a line typed at a terminal is
// answered before the next is typed, and so is a line in either mode.
TEST(BatchProgram, AnswersALineTypedAtATerminalBeforeTheNext) {
  SmallData pair;
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, std::vector<std::string>{"-c", "1", "--no-header"}}) {
    std::vector<std::string> args{"-d", pair.path()};
    args.insert(args.end(), mode.begin(), mode.end());
    Terminal terminal(TELGEO_BATCH_PROGRAM, args, pair.path());
    terminal.type("876 957 1234\n");
    EXPECT_TRUE(terminal.waitFor("+18769571234", 10000)) << terminal.screen();
    terminal.type("\x04");  // end of input
    EXPECT_EQ(terminal.finish(10000), 0) << terminal.screen();
  }
}

// Fewer rows than one write of the program, so that the screen holds the
// progress line, its erasure, and then the rows.
std::string numbersFile(const SmallData& pair) {
  std::string numbers;
  for (int i = 0; i < 2000; ++i) numbers += "876 957 1234\n";
  writeFile(pair.dir.file("numbers.txt"), numbers);
  return pair.dir.file("numbers.txt");
}

constexpr std::string_view kErase = "\r\x1b[K";

// The rest of `text` after a number (digits, with commas between groups of
// them) and then `after`, if it starts so.
std::optional<std::string_view> afterDigits(std::string_view text, std::string_view after) {
  const std::size_t digits = std::min(text.find_first_not_of("0123456789,"), text.size());
  if (digits == 0 || text[0] == ',' || !text.substr(digits).starts_with(after)) {
    return std::nullopt;
  }
  return text.substr(digits + after.size());
}

// Whether the screen holds a progress line for numbers.txt: the line erased,
// then "tel-geo-batch: numbers.txt P%, N numbers".
bool showsProgress(std::string_view screen) {
  const std::string start = std::string(kErase) + "tel-geo-batch: numbers.txt ";
  for (std::size_t at = screen.find(start); at != std::string_view::npos;
       at = screen.find(start, at + 1)) {
    const auto share = afterDigits(screen.substr(at + start.size()), "%, ");
    if (share && afterDigits(*share, " numbers")) return true;
  }
  return false;
}

TEST(BatchProgram, ShowsProgressOnATerminalForARegularFile) {
  SmallData pair;
  numbersFile(pair);
  Terminal terminal(TELGEO_BATCH_PROGRAM,
                    {"-d", pair.path(), "-f", "number,place,code,status", "numbers.txt"},
                    pair.path());
  EXPECT_EQ(terminal.finish(10000), 0);
  const std::string& screen = terminal.screen();
  const std::size_t header = screen.find("number,place,code,status");
  ASSERT_NE(header, std::string::npos) << screen.substr(0, 300);
  EXPECT_TRUE(showsProgress(screen.substr(0, header))) << screen.substr(0, 300);
  const std::size_t lastErase = screen.rfind(kErase, header);
  const std::size_t lastShare = screen.rfind('%', header);
  ASSERT_NE(lastErase, std::string::npos) << screen.substr(0, 300);
  ASSERT_NE(lastShare, std::string::npos);
  EXPECT_GT(lastErase, lastShare) << "the progress line is not erased at the end";
  EXPECT_EQ(screen.find(kErase, header), std::string::npos) << "progress drawn over the rows";
}

// Rows going elsewhere leave the progress line alone: each drawing of it
// starts by erasing the last, and one more erasure ends the run.  Enough
// numbers for a run long enough to draw it more than once.
TEST(BatchProgram, KeepsProgressShownWhileRowsGoElsewhere) {
  SmallData pair;
  std::string numbers;
  for (int i = 0; i < 4000000; ++i) numbers += "876957\n";
  writeFile(pair.dir.file("numbers.txt"), numbers);
  Terminal terminal("/bin/bash",
                    {"-c",
                     "exec \"$0\" \"$@\" >/dev/null",
                     TELGEO_BATCH_PROGRAM,
                     "-d",
                     pair.path(),
                     "numbers.txt"},
                    pair.path());
  EXPECT_EQ(terminal.finish(10000), 0);
  const std::string& screen = terminal.screen();
  const auto count = [&screen](std::string_view text) {
    std::size_t found = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos;
         at = screen.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  const std::size_t drawings = count(std::string(kErase) + "tel-geo-batch: numbers.txt ");
  EXPECT_GE(drawings, 1u) << screen;
  EXPECT_EQ(count(kErase), drawings + 1) << screen;
  // The first drawing comes after the first of many reads: time is left.
  const std::size_t first = screen.find(kErase);
  const std::size_t firstEnd = screen.find(kErase, first + 1);
  ASSERT_NE(firstEnd, std::string::npos) << screen;
  EXPECT_NE(screen.substr(first, firstEnd - first).find(" s left"), std::string::npos) << screen;
}

// UTF-8 text cut into its characters.
std::vector<std::string> charactersOf(const std::string& utf8) {
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.push_back(utf8.substr(at, length));
    at += length;
  }
  return characters;
}

// The progress line of a file whose name is longer than the terminal is
// wide: each drawing fits in one row, the name shortened from the left, and
// a summary follows the run, broken into lines that fit too.
TEST(BatchProgram, ProgressFitsANarrowTerminalAndEndsWithASummary) {
  SmallData pair;
  const std::string folder = "a-folder-with-a-rather-long-name/and-another-one-below-it";
  std::filesystem::create_directories(pair.dir.file(folder));
  std::string numbers;
  for (int i = 0; i < 1500; ++i) numbers += "876 957 1234\n212 000 0000\n";
  writeFile(pair.dir.file(folder + "/numbers.txt"), numbers);
  constexpr unsigned short kColumns = 50;
  Terminal terminal("/bin/bash",
                    {"-c",
                     "exec \"$0\" \"$@\" >/dev/null",
                     TELGEO_BATCH_PROGRAM,
                     "-d",
                     pair.path(),
                     folder + "/numbers.txt"},
                    pair.path(),
                    kColumns);
  EXPECT_EQ(terminal.finish(10000), 0);
  const std::string& screen = terminal.screen();
  std::size_t drawings = 0;
  for (std::size_t at = screen.find(kErase); at != std::string::npos;
       at = screen.find(kErase, at + 1)) {
    const std::size_t end = std::min(screen.find('\r', at + 1), screen.size());
    const std::string drawn = screen.substr(at + kErase.size(), end - at - kErase.size());
    // The summary after the last erasure stays.
    if (drawn.empty() || drawn.find(" numbers placed: ") != std::string::npos) continue;
    ++drawings;
    EXPECT_LT(charactersOf(drawn).size(), kColumns) << drawn;
    EXPECT_EQ(drawn.rfind("tel-geo-batch: \u2026", 0), 0u) << drawn;
    EXPECT_NE(drawn.find("numbers.txt "), std::string::npos) << drawn;
  }
  EXPECT_GE(drawings, 1u) << screen;
  // The terminal turns each line feed into CR LF.
  EXPECT_NE(screen.find("tel-geo-batch: 3,000 numbers placed: 1,500 found,\r\n"
                        "  0 not-found, 1,500 invalid, in "),
            std::string::npos)
      << screen;
}

TEST(BatchProgram, ShowsNoProgressOffATerminalOrWhenAskedNotTo) {
  SmallData pair;
  const std::string file = numbersFile(pair);
  const RunResult piped = batch(pair, {file});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");

  Terminal quiet(TELGEO_BATCH_PROGRAM, {"-d", pair.path(), "-q", "numbers.txt"}, pair.path());
  EXPECT_EQ(quiet.finish(10000), 0);
  EXPECT_EQ(quiet.screen().find(kErase), std::string::npos);
  EXPECT_EQ(quiet.screen().find('%'), std::string::npos);

  // Numbers typed at the terminal are no regular file: no share to show.
  Terminal typed(
      TELGEO_BATCH_PROGRAM, {"-d", pair.path(), "-f", "number,place,code,status"}, pair.path());
  typed.type("212 555 0100\n\x04");
  EXPECT_EQ(typed.finish(10000), 0);
  EXPECT_NE(typed.screen().find("212 555 0100,New York,NY,found"), std::string::npos)
      << typed.screen();
  EXPECT_EQ(typed.screen().find(kErase), std::string::npos);
}

// Runs a program with its standard output read slowly, so that it is still
// at work when the test signals it, and says how it ended.  With
// "ignoring-sigint", the program starts with SIGINT ignored, as a background
// job of a script does.
constexpr char kSlowReader[] = R"(
import os, signal, subprocess, sys, time
if sys.argv[1] == "ignoring-sigint":
    signal.signal(signal.SIGINT, signal.SIG_IGN)
child = subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE)
print("pid", child.pid, "running", flush=True)
while os.read(child.stdout.fileno(), 65536):
    time.sleep(0.005)
status = child.wait()
print("ended by signal" if status < 0 else "ended with status", abs(status), flush=True)
)";

// Ctrl-C, or a kill, while the progress line shows: the line is erased
// before the program goes, and it goes by that signal, as its caller
// expects; an interrupt its starter chose to ignore stays ignored.
TEST(BatchProgram, ASignalThatEndsTheRunErasesTheProgressLine) {
  SmallData pair;
  // Tens of megabytes of rows: seconds of work for the slow reader.
  std::string numbers;
  for (int i = 0; i < 2000000; ++i) numbers += "212 555 0100\n";
  writeFile(pair.dir.file("numbers.txt"), numbers);
  struct Case {
    int signal;
    bool ignoredBefore;
    std::string_view ending;
  };
  const std::vector<Case> cases = {
      {SIGINT, false, "ended by signal 2\r\n"},
      {SIGTERM, false, "ended by signal 15\r\n"},
      {SIGINT, true, "ended with status 0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    Terminal terminal("/usr/bin/python3",
                      {"-c",
                       kSlowReader,
                       c.ignoredBefore ? "ignoring-sigint" : "-",
                       TELGEO_BATCH_PROGRAM,
                       "-d",
                       pair.path(),
                       "-f",
                       "number,status",
                       "numbers.txt"},
                      pair.path());
    ASSERT_TRUE(terminal.waitFor(" running", 10000)) << terminal.screen();
    ASSERT_TRUE(terminal.waitFor(std::string(kErase) + "tel-geo-batch: numbers.txt ", 10000))
        << terminal.screen();
    const std::size_t pidAt = terminal.screen().find("pid ") + 4;
    ASSERT_EQ(kill(std::stoi(terminal.screen().substr(pidAt)), c.signal), 0);
    EXPECT_EQ(terminal.finish(30000), 0);
    const std::string& screen = terminal.screen();
    const std::size_t ending = screen.find("ended ");
    ASSERT_NE(ending, std::string::npos) << screen;
    EXPECT_EQ(screen.substr(ending), c.ending);
    const std::string before = screen.substr(0, ending);
    const std::string lastOfBefore =
        before.substr(before.size() - std::min<std::size_t>(before.size(), 300));
    if (c.ignoredBefore) {
      EXPECT_NE(before.find("tel-geo-batch: 2,000,000 numbers placed: "), std::string::npos)
          << lastOfBefore;
    } else {
      EXPECT_TRUE(before.ends_with(kErase)) << lastOfBefore;
    }
  }
}

// A place table of one's own gives every field it can: the E.164 form and
// status from the number, the place and code from the table, nothing for
// the country, time zone and kind it does not hold; added columns give them.
TEST(BatchProgram, AnswersFromATableOfOnesOwn) {
  SmallData own;
  const RunResult placed = run(TELGEO_BATCH_PROGRAM,
                               {"-d", own.path()},
                               {.input = "212 555 0100\n212555\n213 555 0100\n911\n"});
  EXPECT_EQ(placed.status, 0) << placed.err;
  EXPECT_EQ(placed.out,
            "number,e164,place,code,country,time_zone,kind,status\n"
            "212 555 0100,+12125550100,New York,NY,,,,found\n"
            "212555,,New York,NY,,,,found\n"
            "213 555 0100,+12135550100,,,,,,not-found\n"
            "911,,,,,,service,invalid\n");

  // Columns in any order after the first three; seven-digit prefixes; a row
  // without a place that still gives a kind.
  TempDir wider;
  writeFile(wider.file(std::string(kAnswerTable)),
            "prefix,place,code,kind,time_zone,country\n"
            "212,New York,NY,fixed-line,America/New_York,US\n"
            "2125550,New York,NY,mobile,America/New_York,US\n"
            "800,,,toll-free,,\n");
  const RunResult wide = run(TELGEO_BATCH_PROGRAM,
                             {"-d", wider.path(), "-f", "kind,place,country,time_zone"},
                             {.input = "212 555 0100\n212 555 1100\n212555\n800 555 0100\n"});
  EXPECT_EQ(wide.status, 0) << wide.err;
  EXPECT_EQ(wide.out,
            "kind,place,country,time_zone\n"
            "mobile,New York,US,America/New_York\n"
            "fixed-line,New York,US,America/New_York\n"
            "fixed-line,New York,US,America/New_York\n"
            "toll-free,,,\n");
}

// Each column of numbers gets its own answer fields, named after it, in the
// order -f gives; added names never take an input column's.
TEST(BatchProgram, SeveralColumnsOfNumbers) {
  SmallData data;
  const std::string calls =
      "from,to,to_place\n"
      "212 555 0100,876 957 1234,mine\n"
      "911,,x\n";
  const RunResult csv = run(TELGEO_BATCH_PROGRAM,
                            {"-d", data.path(), "-c", "from", "-c", "to", "-f", "place,status"},
                            {.input = calls});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "from,to,to_place,from_place,from_status,to_place_2,to_status\n"
            "212 555 0100,876 957 1234,mine,New York,found,Jamaica,found\n"
            "911,,x,,invalid,,invalid\n");
  const RunResult json =
      run(TELGEO_BATCH_PROGRAM,
          {"-d", data.path(), "-c", "from", "-c", "2", "-f", "e164,code", "--json"},
          {.input = calls});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(linesOf(json.out)[0],
            R"({"from":"212 555 0100","to":"876 957 1234","to_place":"mine",)"
            R"("from_e164":"+12125550100","from_code":"NY","to_e164":"+18769571234",)"
            R"("to_code":"JM"})");
  // Without a header the columns go by their numbers.
  const RunResult headerless =
      run(TELGEO_BATCH_PROGRAM,
          {"-d", data.path(), "-H", "-c", "1", "-c", "2", "-f", "code", "--json"},
          {.input = "212 555 0100,876 957 1234\n"});
  EXPECT_EQ(headerless.out,
            R"({"1":"212 555 0100","2":"876 957 1234","1_code":"NY","2_code":"JM"})"
            "\n");
}

// The first `fields` fields of a CSV line without quotes.
std::string firstFields(const std::string& line, std::size_t fields) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < fields && end != std::string::npos; ++i) {
    end = line.find(',', i == 0 ? 0 : end + 1);
  }
  return line.substr(0, end);
}

// The shipped table's answers for numbers of every kind, as the case table
// beside this test gives them (the Python module's tests read it too): whole
// places, E.164 forms, countries, one and two zones and where they came
// from, a kind that the first digit of the line decides, service codes and
// other countries' numbers.  Its columns are the default fields, then those
// given only when asked for: without -f a row is the case's first columns.
TEST(BatchProgram, AnswersEveryKindFromTheShippedTable) {
  const std::string shipped = std::filesystem::path(TELGEO_BATCH_PROGRAM).parent_path();
  const std::vector<std::string> cases = linesOf(
      readFile(std::string(TELGEO_SOURCE_DIR) + "/tests/tools/tel-geo-batch/answer_cases.csv"));
  ASSERT_GT(cases.size(), 1u);
  const std::string defaultHeader = "number,e164,place,code,country,time_zone,kind,status";
  ASSERT_TRUE(cases[0].starts_with(defaultHeader + ",")) << cases[0];
  const auto defaultFields = static_cast<std::size_t>(std::ranges::count(defaultHeader, ',') + 1);
  std::string numbers;
  std::vector<std::string> byDefault;
  for (const std::string& row : cases) {
    // Every field is plain text, never quoted in this table.
    ASSERT_EQ(row.find('"'), std::string::npos) << row;
    if (&row != &cases[0]) numbers += firstFields(row, 1) + "\n";
    byDefault.push_back(firstFields(row, defaultFields));
  }
  const RunResult asked =
      run(TELGEO_BATCH_PROGRAM, {"-d", shipped, "-f", cases[0]}, {.input = numbers});
  EXPECT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(linesOf(asked.out), cases);
  const RunResult placed = run(TELGEO_BATCH_PROGRAM, {"-d", shipped}, {.input = numbers});
  EXPECT_EQ(placed.status, 0) << placed.err;
  EXPECT_EQ(linesOf(placed.out), byDefault);

  // The same numbers in JSON: a zone list is an array, and empty text null.
  const RunResult json =
      run(TELGEO_BATCH_PROGRAM, {"-d", shipped, "--json"}, {.input = "208 300 0000\n911\n"});
  EXPECT_EQ(json.out,
            R"({"number":"208 300 0000","e164":"+12083000000","place":"Idaho","code":"ID",)"
            R"("country":"US","time_zone":["America/Boise","America/Los_Angeles"],)"
            R"("kind":"fixed-line-or-mobile","status":"found"})"
            "\n"
            R"({"number":"911","e164":null,"place":null,"code":null,"country":null,)"
            R"("time_zone":[],"kind":"service","status":"invalid"})"
            "\n");
  const RunResult zoneSources = run(TELGEO_BATCH_PROGRAM,
                                    {"-d", shipped, "--json", "-f", "zone_source,time_zone"},
                                    {.input = "850 200 0000\n911\n"});
  EXPECT_EQ(zoneSources.out,
            R"({"zone_source":"exchange","time_zone":["America/Chicago"]})"
            "\n"
            R"({"zone_source":null,"time_zone":[]})"
            "\n");
}

// UTF-16 as a spreadsheet's "Unicode Text" export writes it: a byte order
// mark, then each character as two bytes in the given order.
std::string utf16(std::string_view ascii, bool littleEndian) {
  std::string text = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) {
    text += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return text;
}

// Exports as people have them: the encodings, separators, header names and
// cells that spreadsheets and contact managers write, each read as the text
// it is, with what is irregular reported.
TEST(BatchProgram, ReadsRealExports) {
  SmallData pair;
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
    int status = 0;
  };
  const std::string placed = "name,phone,place,code,status\n";
  const std::string twoRows =
      "Ana,(212) 555-0100,New York,NY,found\nBob,876 957 1234,Jamaica,JM,found\n";
  const std::string tabText = "name\tphone\r\nAna\t(212) 555-0100\r\nBob\t876 957 1234\r\n";
  const Case cases[] = {
      {"UTF-16 LE, tabs", {"-c", "phone", "-s", "tab"}, utf16(tabText, true), placed + twoRows},
      {"UTF-16 BE, tabs", {"-c", "phone", "-s", "\\t"}, utf16(tabText, false), placed + twoRows},
      {"UTF-16 LE lines",
       {},
       utf16("212555\r\n876957\r\n", true),
       kHeader + "212555,New York,NY,found\n876957,Jamaica,JM,found\n"},
      {"UTF-16 with a lone surrogate",
       {},
       utf16("212555", true) + std::string("\x00\xD8", 2) + utf16("\n", true).substr(2),
       kHeader + "212555\xEF\xBF\xBD,New York,NY,found\n",
       "tel-geo-batch: standard input: 1 code unit that is not UTF-16, read as U+FFFD\n",
       1},
      {"semicolons",
       {"-c", "phone", "-s", ";"},
       "name;phone\n\"Ortiz; Ana\";212-555-0100\n",
       "name,phone,place,code,status\nOrtiz; Ana,212-555-0100,New York,NY,found\n"},
      {"blanks and case in the header",
       {"-c", "phone"},
       "Name , Phone \nAna,(212) 555-0100\n",
       "Name , Phone ,place,code,status\nAna,(212) 555-0100,New York,NY,found\n"},
      {"several numbers in a cell, a float",
       {"-c", "phone"},
       "name,phone\n"
       "Ana,+1 212-555-0132 ::: (876) 957-0100\n"
       "Bob,212-555-0100 / 876-957-0100\n"
       "Cy,\"+1 (876) 957-0100, (212) 555-0100\"\n"
       "Di,876-957-0100; 212-555-0100\n"
       "Ed,2125550100.0\n",
       "name,phone,place,code,status\n"
       "Ana,+1 212-555-0132 ::: (876) 957-0100,New York,NY,found\n"
       "Bob,212-555-0100 / 876-957-0100,New York,NY,found\n"
       "Cy,\"+1 (876) 957-0100, (212) 555-0100\",Jamaica,JM,found\n"
       "Di,876-957-0100; 212-555-0100,Jamaica,JM,found\n"
       "Ed,2125550100.0,New York,NY,found\n"},
      {"a NUL byte",
       {"-c", "phone"},
       std::string("name,phone\nAna,212\0"
                   "555\n",
                   22),
       "name,phone,place,code,status\nAna,212555,New York,NY,found\n",
       "tel-geo-batch: standard input:2: a NUL byte, dropped\n",
       1},
      {"semicolons without -s",
       {"-c", "phone"},
       "name;phone\nAna;212555\n",
       "",
       "tel-geo-batch: standard input: no column phone in the header, which has 1 column: "
       "\"name;phone\"; is the file separated by ';'? Try -s ';'\n",
       2},
      {"tabs without -s",
       {"-c", "phone"},
       "name\tphone\nAna\t212555\n",
       "",
       "tel-geo-batch: standard input: no column phone in the header, which has 1 column: "
       "\"name\?phone\"; is the file separated by tabs? Try -s tab\n",
       2},
      {"two columns alike",
       {"-c", "PHONE"},
       "Phone,phone \n212555,876957\n",
       "",
       "tel-geo-batch: standard input: no column is named PHONE, and 2 are but for blanks or "
       "case: 1 (\"Phone\"), 2 (\"phone \"); give -c the one meant\n",
       2},
      {"two columns of one name",
       {"-c", "phone"},
       "phone,phone\n212555,876957\n",
       "",
       "tel-geo-batch: standard input: the header names 2 columns phone: 1 (\"phone\"), "
       "2 (\"phone\"); give -c the column's number\n",
       2},
      {"a column named twice",
       {"-c", "phone", "-c", "phone"},
       "phone\n212555\n",
       "",
       "tel-geo-batch: -c phone is given twice\n",
       2},
      {"a column named twice another way",
       {"-c", "phone", "-c", "2"},
       "name,phone\nA,212555\n",
       "",
       "tel-geo-batch: standard input: -c 2 names column 2, which another -c names too\n",
       2},
  };
  for (const Case& c : cases) {
    const RunResult run = batch(pair, c.args, {.input = c.input});
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

// A script tells a clean run from one with reports, and both from one that
// lost input or answers, by the exit status alone.
TEST(BatchProgram, ExitStatusesTellWhatWasLost) {
  SmallData pair;
  writeFile(pair.dir.file("good.csv"), "phone\n212555\n");
  const std::string longLine = std::string(100, '9') + " 212555\n";
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string input;
    int status;
  };
  const Case cases[] = {
      {"clean", {"-c", "phone", "good.csv"}, "", 0},
      {"a cosmetic quoting report", {"-c", "phone"}, "phone\n=\"212555\"\n", 1},
      {"a line cut at the most a record may hold", {"--max-record=64"}, longLine, 3},
      {"a CSV record cut", {"--max-record=64", "-c", "1", "-H"}, longLine, 3},
      {"a file that cannot be read", {"-c", "phone", "good.csv", "missing.csv"}, "", 3},
      {"a bad command line", {"--max-record=12"}, "212555\n", 2},
  };
  for (const Case& c : cases) {
    const RunResult run = batch(pair, c.args, {.directory = pair.path(), .input = c.input});
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
  }
  // What a cut line keeps is placed; the report names the line.
  const RunResult cut =
      batch(pair, {"--max-record=64"}, {.input = "212555\n" + std::string(100, ' ') + "x\n"});
  EXPECT_EQ(cut.out,
            kHeader + "212555,New York,NY,found\n" + std::string(64, ' ') + ",,,invalid\n");
  EXPECT_EQ(cut.err,
            "tel-geo-batch: standard input:2: the line passes 64 bytes: the rest of it is "
            "dropped\n");
}

}  // namespace
}  // namespace telgeo::testing
