/*
 * Writes a found location, putting a blank before the two-letter code only when the place name
 * fills its ten characters right up to the code. charOrBlank makes positions past the end of a
 * short text read as blanks, so neither the test nor the split needs its own length check.
 */
#include "lookup/display.h"

#include <cstdint>

#include "format/data_format.h"
#include "runtime/console.h"

namespace telgeo {
namespace {

constexpr std::uint16_t kDisplaySegment = 0x0014;
constexpr CheckSite kTestSite{kDisplaySegment, 0x0010};
constexpr CheckSite kSplitSite{kDisplaySegment, 0x0020};

std::uint8_t charOrBlank(const LocationText& text, int position, CheckSite site) {
  checkRange(position, 0, format::kLocationLength, site);
  return position <= text.length ? charAt(text, position, site) : format::kBlank;
}

bool endsInNameAndCode(const LocationText& text) {
  // Positions 9 to 12 must all be non-blank. "ALBUQUERQUNM" passes and is written as "ALBUQUERQU
  // NM", while an 11-character text fails at position 12.
  for (int position = format::kPlaceLength - 1; position <= format::kLocationLength; ++position) {
    if (charOrBlank(text, position, kTestSite) == format::kBlank) return false;
  }
  return true;
}

}  // namespace

void showLocation(const LocationText& text) {
  writeLineEnd();
  writeText(" Location = ");
  if (endsInNameAndCode(text)) {
    for (int position = 1; position <= format::kPlaceLength; ++position) {
      writeChar(charOrBlank(text, position, kSplitSite));
    }
    writeChar(format::kBlank);
    for (int position = format::kPlaceLength + 1; position <= format::kLocationLength; ++position) {
      writeChar(charOrBlank(text, position, kSplitSite));
    }
  } else {
    writeString(text);
  }
  writeLineEnd();
  writeLineEnd();
}

}  // namespace telgeo
