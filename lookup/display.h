// Location display: a found location between two empty lines.
#pragma once

#include "lookup/decoder.h"

namespace telgeo {

// Writes an empty line, " Location = " with the text, and an empty line.
// When characters 9 to 12 are all non-blank, a blank goes between characters
// 10 and 11, setting the code off from a name that runs up to it; otherwise
// the text is written as stored.  Positions past a short text count as blanks,
// so a short text is always written as stored.
void showLocation(const LocationText& text);

}  // namespace telgeo
