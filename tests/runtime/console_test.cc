#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>

namespace telgeo {
namespace {

std::string sequence(std::uint8_t attribute) {
  std::array<char, kMaxColourSequence> out{};
  return std::string(out.data(), static_cast<std::size_t>(colourSequence(attribute, out)));
}

TEST(Console, ShowsPcAttributesAsAnsiColours) {
  EXPECT_EQ(sequence(0x1F), "\x1b[0;97;44m") << "bright white on blue";
  EXPECT_EQ(sequence(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(sequence(0x4E), "\x1b[0;93;41m") << "yellow on red";
  EXPECT_EQ(sequence(0x9A), "\x1b[0;92;44;5m") << "blinking light green on blue";
}

TEST(Console, BlueThenBrightWhiteGivesAttribute1FFromAnyStart) {
  for (int start = 0; start < 256; ++start) {
    setTextBackground(start >> 4);
    setTextColour((start & 0x0F) | ((start & 0x80) ? 0x10 : 0));
    ASSERT_EQ(textAttribute(), start);
    setTextBackground(1);
    setTextColour(15);
    EXPECT_EQ(textAttribute(), 0x1F) << "from " << start;
  }
}

TEST(Console, ForegroundAboveFifteenSetsBlink) {
  setTextBackground(0);
  setTextColour(0x1E);
  EXPECT_EQ(textAttribute(), 0x8E);
  setTextBackground(9);  // only the low three bits count
  EXPECT_EQ(textAttribute(), 0x9E);
}

}  // namespace
}  // namespace telgeo
