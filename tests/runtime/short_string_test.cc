/*
 * Checks ShortString's bounds. assign keeps at most N bytes and zeroes the old tail a shorter
 * value would leave. appendChar drops bytes past N, and concat caps its result at 255. charAt
 * takes positions 1 to N, and any position outside that range ends the process with status 201.
 */
#include "runtime/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace telgeo {
namespace {

// Builds the string through assign itself, so every test value is cut to N exactly as the code
// under test cuts it.
template <int N>
ShortString<N> make(const std::string& text) {
  ShortString<N> s;
  assign(s, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return s;
}

// Reads back only the first `length` bytes, so bytes past the length never show here; the tail is
// checked on `chars` directly.
template <int N>
std::string str(const ShortString<N>& s) {
  return std::string(reinterpret_cast<const char*>(s.chars.data()), s.length);
}

TEST(ShortString, AssignKeepsTheFirstNCharacters) {
  EXPECT_EQ(str(make<12>("123456789012345")), "123456789012");
  EXPECT_EQ(str(make<12>("")), "");
  ShortString<12> shorter = make<12>("abcdefghijkl");
  assign(shorter, make<12>("xy"));
  EXPECT_EQ(str(shorter), "xy");
  EXPECT_EQ(shorter.chars[2], 0) << "a shorter value must not leave the old tail";
}

TEST(ShortString, AppendDropsWhatDoesNotFit) {
  ShortString<3> key;
  for (char c : std::string("12345")) appendChar(key, static_cast<std::uint8_t>(c));
  EXPECT_EQ(str(key), "123");
}

TEST(ShortString, ConcatenationIsCappedAt255) {
  ShortString<255> a = make<255>(std::string(200, 'a'));
  ShortString<255> b = make<255>(std::string(100, 'b'));
  ShortString<255> joined = concat(a, b);
  EXPECT_EQ(joined.length, 255);
  EXPECT_EQ(str(joined), std::string(200, 'a') + std::string(55, 'b'));
  ShortString<12> cut;
  // The concatenation holds 5 plus 8 = 13 characters, and assigning it to a ShortString<12> keeps
  // the first 12, dropping the final 4.
  assign(cut, concat(make<12>("(212)"), make<12>("555-1234")));
  EXPECT_EQ(str(cut), "(212)555-123");
}

TEST(ShortString, CharAtStopsOutsideTheDeclaredRange) {
  ShortString<12> s = make<12>("abc");
  EXPECT_EQ(charAt(s, 1, {0, 0}), 'a');
  EXPECT_EQ(charAt(s, 12, {0, 0}), 0) << "past the length, inside the declared range";
  EXPECT_EXIT(charAt(s, 13, {0x1234, 0x5678}), ::testing::ExitedWithCode(201), "");
  EXPECT_EXIT(charAt(s, 0, {0x1234, 0x5678}), ::testing::ExitedWithCode(201), "");
}

}  // namespace
}  // namespace telgeo
