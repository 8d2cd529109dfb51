/*
 * Tests how the command line becomes words. startCommandLine takes an argv like main's, and
 * paramCount and paramStr(k) then give the arguments joined and split at runs of blanks and
 * controls. The words come back converted to code page 437 and cut to 255 characters.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telgeo {
namespace {

// Puts a program name in front as argv[0] and ends argv with a null, as main receives it. It then
// reads back words 1 to paramCount, and asking for one past the last must give length 0.
std::vector<std::string> words(std::vector<std::string> args) {
  args.insert(args.begin(), "tel-geo");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  startCommandLine(static_cast<int>(args.size()), argv.data());
  std::vector<std::string> result;
  for (int k = 1; k <= paramCount(); ++k) {
    const auto word = paramStr(k);
    result.emplace_back(reinterpret_cast<const char*>(word.chars.data()), word.length);
  }
  EXPECT_EQ(paramStr(paramCount() + 1).length, 0);
  return result;
}

TEST(CommandLine, SplitsTheJoinedArgumentsAtRunsOfBlanksAndControls) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {{}, {}},
      {{""}, {}},
      {{"212", "555"}, {"212", "555"}},
      {{"212 555"}, {"212", "555"}},
      {{"  212\t\n555\x01", "1"}, {"212", "555", "1"}},
      {{"(212)", "", "555-1234"}, {"(212)", "555-1234"}},
  };
  for (const Case& c : cases) EXPECT_EQ(words(c.args), c.words);
}

// é is byte 0x82 in code page 437. The euro sign has no byte there, and a lone 0xFF is not UTF-8,
// so both become "?".
TEST(CommandLine, WordsArriveInCodePage437) {
  EXPECT_EQ(words({"Montr\xC3\xA9"
                   "al",
                   "\xE2\x82\xAC",
                   "\xFF"}),
            (std::vector<std::string>{"Montr\x82"
                                      "al",
                                      "?",
                                      "?"}));
}

TEST(CommandLine, AWordIsCutTo255Characters) {
  EXPECT_EQ(words({std::string(300, '7')}), std::vector<std::string>{std::string(255, '7')});
}

}  // namespace
}  // namespace telgeo
