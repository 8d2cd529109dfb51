// ShortString: a string of single-byte characters with a fixed maximum
// length N (1 to 255), stored as a length byte and up to N characters.  It
// never grows: assigning or appending past N keeps the first N characters.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "runtime/run_error.h"

namespace telgeo {

inline constexpr int kLongestShortString = 255;

template <int N>
struct ShortString {
  static_assert(N >= 1 && N <= kLongestShortString);
  std::uint8_t length = 0;
  // Characters past `length` are kept zeroed by every operation here, so that
  // nothing depends on what an earlier, longer value left behind.
  std::array<std::uint8_t, N> chars{};
};

template <int N>
std::span<const std::uint8_t> textOf(const ShortString<N>& s) {
  return std::span<const std::uint8_t>(s.chars).first(s.length);
}

template <int N>
void assign(ShortString<N>& to, std::span<const std::uint8_t> from) {
  const auto kept = std::min<std::size_t>(from.size(), N);
  std::copy_n(from.begin(), kept, to.chars.begin());
  std::fill(to.chars.begin() + kept, to.chars.end(), 0);
  to.length = static_cast<std::uint8_t>(kept);
}

template <int N, int M>
void assign(ShortString<N>& to, const ShortString<M>& from) {
  assign(to, textOf(from));
}

// Appends one character; a full string drops it.
template <int N>
void appendChar(ShortString<N>& s, std::uint8_t c) {
  if (s.length < N) s.chars[s.length++] = c;
}

// `a` followed by `b`, capped at 255 characters.
template <int N, int M>
ShortString<kLongestShortString> concat(const ShortString<N>& a, const ShortString<M>& b) {
  ShortString<kLongestShortString> joined;
  assign(joined, textOf(a));
  for (std::uint8_t c : textOf(b)) appendChar(joined, c);
  return joined;
}

// The character at 1-based `position`, checked against the declared range 1
// to N: a position outside it stops the run with code 201 at `site`.
template <int N>
std::uint8_t charAt(const ShortString<N>& s, int position, CheckSite site) {
  checkRange(position, 1, N, site);
  return s.chars[position - 1];
}

}  // namespace telgeo
