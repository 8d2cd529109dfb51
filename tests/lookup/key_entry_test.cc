// Key entry, end to end: the digits reach the index as the right key, or the
// run ends with the input-error line and status 0 before any file is opened.
#include <gtest/gtest.h>

#include "tests/lookup/pair_fixture.h"
#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

// The dialogue's prompts. The first starts with CR LF and the second does not, as the expected
// outputs below show.
const std::string kPrompt1 = "\r\n ENTER AREA CODE ==> ";
const std::string kPrompt2 = " ENTER EXTENSION ==> ";

// The line printed when the gathered text holds fewer than six digits. The text is shown between
// the arrows, already cut to twelve characters.
std::string inputError(const std::string& shown) {
  return "\r\n 6 DIGITS OF INPUT DATA REQUIRED ==>" + shown + "<==\r\n";
}

// A pair in which only the key 212555 (and 123456) is filed.
void writeTwoKeyPair(const TempDir& dir) {
  // Two keys in one block: 212555 names entry 1 and 123456 names entry 2, so the location found
  // shows which six digits reached the index.
  writePair(dir,
            indexRecord("212555", 0, 1) + indexRecord("123456", 0, 2),
            block(entry("New York\xF2NY") + entry("Testville\xF1TT")));
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;     // standard input, for the dialogue
  std::string expected;  // the whole standard output
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class KeyEntry : public ::testing::TestWithParam<Case> {};

// Every case, found or input error, must end with status 0 and an empty standard error. Only
// standard output differs.
TEST_P(KeyEntry, GathersDigitsAsItShould) {
  const Case& c = GetParam();
  TempDir dir;
  writeTwoKeyPair(dir);
  RunResult result = lookUp(dir, c.args, c.input);
  EXPECT_EQ(result.out, c.expected);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

const std::string kNewYork = locationLines("New York  NY");
const std::string kTestville = locationLines("Testville TT");

// Traced: "123456789012345" is cut to "123456789012", so the second argument "9" never joins, and
// the first six digits, 123456, find Testville. "21-25-5" joined with "xxxxx555" is cut to
// "21-25-5xxxxx", which holds only five digits and so is an input error. A blank inside one
// argument splits it into two words, which are joined again.
INSTANTIATE_TEST_SUITE_P(
    Arguments, KeyEntry,
    ::testing::Values(
        Case{"TwoArgumentsJoined", {"212", "555"}, "", kNewYork},
        Case{"ThirdArgumentIgnored", {"212", "555", "1"}, "", kNewYork},
        Case{"OneArgumentWithPunctuation", {"(212)555-1234"}, "", kNewYork},
        Case{"BlankInsideOneArgumentMakesTwoWords", {"212 555"}, "", kNewYork},
        Case{"FirstArgumentCutTo12", {"123456789012345", "9"}, "", kTestville},
        Case{"LettersNeverCount", {"A1B2C3D4E5F6"}, "", kTestville},
        Case{"TooFewCharacters", {"212"}, "", inputError("212")},
        Case{"TooFewDigits", {"212-55-x"}, "", inputError("212-55-x")},
        Case{"DigitsPastTwelveAreLost", {"21-25-5", "xxxxx555"}, "", inputError("21-25-5xxxxx")},
        Case{"ArgumentShownInCodePage437",
             {"Montr\xC3\xA9"
              "al"},
             "",
             inputError("Montr\xC3\xA9"
                        "al")}),
    CaseName());

// The second prompt appears only while the first answer has fewer than six characters. "212 55"
// has six characters but five digits, so it is an input error with no second prompt. Characters
// are counted after conversion to code page 437, so "21éé" is four characters and still asks for
// the extension. Invalid UTF-8 bytes each become "?".
INSTANTIATE_TEST_SUITE_P(
    Dialogue, KeyEntry,
    ::testing::Values(
        Case{"OneAnswerOfSixDigits", {}, "212555\n", kPrompt1 + "212555\r\n" + kNewYork},
        Case{"AreaCodeThenExtension",
             {},
             "212\n555\n",
             kPrompt1 + "212\r\n" + kPrompt2 + "555\r\n" + kNewYork},
        Case{"ExtensionJoinedAndCutTo12",
             {},
             "(212)\n555-1234\n",
             kPrompt1 + "(212)\r\n" + kPrompt2 + "555-1234\r\n" + kNewYork},
        Case{"SixCharactersFiveDigitsNoSecondPrompt",
             {},
             "212 55\n",
             kPrompt1 + "212 55\r\n" + inputError("212 55")},
        Case{"TwoEmptyAnswers", {}, "\n\n", kPrompt1 + "\r\n" + kPrompt2 + "\r\n" + inputError("")},
        Case{"NoInputAtAll", {}, "", kPrompt1 + "\r\n" + kPrompt2 + "\r\n" + inputError("")},
        Case{"LongAnswerCutTo12WithoutSecondPrompt",
             {},
             "ab12cd34ef5gh678\n",
             kPrompt1 + "ab12cd34ef5gh678\r\n" + inputError("ab12cd34ef5g")},
        Case{"CrLfLineEnds",
             {},
             "212\r\n555\r\n",
             kPrompt1 + "212\r\n" + kPrompt2 + "555\r\n" + kNewYork},
        Case{"AnswerWithoutLineEnd", {}, "212555", kPrompt1 + "212555\r\n" + kNewYork},
        Case{"CharactersCountedInCodePage437",
             {},
             "21\xC3\xA9\xC3\xA9\n555\n",
             kPrompt1 + "21\xC3\xA9\xC3\xA9\r\n" + kPrompt2 + "555\r\n" +
                 inputError("21\xC3\xA9\xC3\xA9"
                            "555")},
        Case{"InvalidUtf8BecomesQuestionMark",
             {},
             "\xFF\xFE"
             "2125\n",
             kPrompt1 + "??2125\r\n" + inputError("??2125")},
        Case{"EmptyArgumentMeansDialogue", {""}, "212555\n", kPrompt1 + "212555\r\n" + kNewYork}),
    CaseName());

// The key "21" fails the digit check. With no pair present, any file opening would stop the run
// with code 2, so status 0 shows the check comes before the files.
TEST(KeyEntryFiles, BadInputNeverReachesTheDataFiles) {
  TempDir dir;  // no pair at all: an opened file would stop the run with 2
  RunResult result = lookUp(dir, {"21"});
  EXPECT_EQ(result.out, inputError("21"));
  EXPECT_EQ(result.status, 0);
}

// A six-digit first answer ends the dialogue at once. The missing data file then stops the run
// with code 2 at the data file's place.
TEST(KeyEntryFiles, DialogueEndsAfterOnePromptThenTheMissingFileStops) {
  TempDir dir;
  RunResult result = lookUp(dir, {}, "212555\n");
  EXPECT_EQ(result.out, kPrompt1 + "212555\r\nRuntime error 002 at 0010:0010.\r\n");
  EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace telgeo::testing
