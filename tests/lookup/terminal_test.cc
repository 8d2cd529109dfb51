// The lookup on a pseudo-terminal: colours on written characters only, put
// back at the end, and the break key.  The terminal turns each line feed the
// program writes into CR LF, so its CR LF arrives here as CR CR LF.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/lookup/pair_fixture.h"
#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

const std::string kColour = "\x1b[0;97;44m";
const std::string kReset = "\x1b[0m";

// Follows the colour sequences through the screen text and fails on a line
// end or a bell written in colour, or on colour left on at the end.
void expectColourOnlyOnCharacters(const std::string& screen) {
  bool coloured = false;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen.compare(i, kColour.size(), kColour) == 0) {
      coloured = true;
      i += kColour.size() - 1;
    } else if (screen.compare(i, kReset.size(), kReset) == 0) {
      coloured = false;
      i += kReset.size() - 1;
    } else if (screen[i] == '\x1b') {
      ADD_FAILURE() << "unexpected escape at " << i << " in " << screen;
    } else if (screen[i] == '\r' || screen[i] == '\n') {
      EXPECT_FALSE(coloured) << "coloured line end at " << i << " in " << screen;
    }
  }
  EXPECT_FALSE(coloured) << "colours not put back: " << screen;
}

TEST(Terminal, ResultIsBrightWhiteOnBlueAndColoursArePutBack) {
  TempDir dir;
  writePair(dir, indexRecord("212555", 0, 1), block(entry("New York\xF2NY")));
  Terminal terminal(TELGEO_LOOKUP_PROGRAM, {"212", "555"}, dir.path());
  EXPECT_EQ(terminal.finish(), 0);
  EXPECT_NE(terminal.screen().find(kColour + " Location = New York  NY" + kReset),
            std::string::npos)
      << terminal.screen();
  expectColourOnlyOnCharacters(terminal.screen());
}

TEST(Terminal, DialogueTakesTypedLinesWithTheTerminalsEcho) {
  TempDir dir;
  writePair(dir, indexRecord("212555", 0, 1), block(entry("New York\xF2NY")));
  Terminal terminal(TELGEO_LOOKUP_PROGRAM, {}, dir.path());
  ASSERT_TRUE(terminal.waitFor("ENTER AREA CODE ==> ")) << terminal.screen();
  terminal.type("212\r");
  ASSERT_TRUE(terminal.waitFor("ENTER EXTENSION ==> ")) << terminal.screen();
  terminal.type("555\r");
  EXPECT_EQ(terminal.finish(), 0);
  const std::string& screen = terminal.screen();
  // The terminal echoes each answer once; the program adds no echo of its own.
  EXPECT_NE(screen.find("==> " + kReset + "212\r\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("212", screen.find("212") + 1), std::string::npos) << screen;
  EXPECT_NE(screen.find("New York  NY"), std::string::npos) << screen;
  expectColourOnlyOnCharacters(screen);
}

TEST(Terminal, BreakKeyAtThePromptEndsWith255AndOneCaretC) {
  TempDir dir;  // no pair: the break must come before any file is wanted
  Terminal terminal(TELGEO_LOOKUP_PROGRAM, {}, dir.path());
  ASSERT_TRUE(terminal.waitFor("ENTER AREA CODE ==> ")) << terminal.screen();
  terminal.type("21\x03");
  EXPECT_EQ(terminal.finish(), 255);
  const std::string& screen = terminal.screen();
  const auto caret = screen.find("^C");
  ASSERT_NE(caret, std::string::npos) << screen;
  EXPECT_EQ(screen.find("^C", caret + 1), std::string::npos) << "shown twice: " << screen;
  EXPECT_EQ(screen.find("Runtime error"), std::string::npos) << screen;
  EXPECT_NE(screen.find("^C" + kReset + "\r"), std::string::npos) << screen;
  expectColourOnlyOnCharacters(screen);
}

TEST(Terminal, RunTimeErrorIsWrittenUncoloured) {
  TempDir dir;
  Terminal terminal(TELGEO_LOOKUP_PROGRAM, {}, dir.path());
  ASSERT_TRUE(terminal.waitFor("ENTER AREA CODE ==> ")) << terminal.screen();
  terminal.type("212555\r");
  EXPECT_EQ(terminal.finish(), 2);
  EXPECT_NE(terminal.screen().find("\nRuntime error 002 at 0010:0010.\r"), std::string::npos)
      << terminal.screen();
  expectColourOnlyOnCharacters(terminal.screen());
}

}  // namespace
}  // namespace telgeo::testing
