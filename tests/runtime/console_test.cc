/*
 * Tests PC text attributes on an ANSI console. colourSequence writes the escape for an attribute
 * byte, and withBackground and withForeground each change one part of that byte.
 */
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
  // 0x9A has its high bit set for blink, background 1 (blue) and foreground 0xA (light green),
  // giving 92, 44 and 5.
  EXPECT_EQ(sequence(0x9A), "\x1b[0;92;44;5m") << "blinking light green on blue";
}

TEST(Console, BlueThenBrightWhiteGivesAttribute1FFromAnyStart) {
  for (int start = 0; start < 256; ++start) {
    const auto attribute = static_cast<std::uint8_t>(start);
    // Whatever the start, setting both halves must give the same byte, so no bit of the old
    // attribute survives.
    EXPECT_EQ(withForeground(withBackground(attribute, 1), 15), 0x1F) << "from " << start;
  }
}

TEST(Console, ForegroundAboveFifteenSetsBlink) {
  const std::uint8_t blinking = withForeground(withBackground(0x07, 0), 0x1E);
  EXPECT_EQ(blinking, 0x8E);
  EXPECT_EQ(withBackground(blinking, 9), 0x9E) << "only the low three bits count";
}

}  // namespace
}  // namespace telgeo
