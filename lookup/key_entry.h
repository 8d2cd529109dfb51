// Key entry: six digits from the command line or a two-prompt dialogue,
// packed into the three-byte search key.
#pragma once

#include "runtime/short_string.h"

namespace telgeo {

// Three bytes of packed decimal, two digits a byte, the earlier digit high:
// "212555" is 0x21 0x25 0x55, and byte order is numeric order.
using PhoneKey = ShortString<3>;

// Fills `key` from the first six digits of the input.  With words on the
// command line, the first one or two joined (cut to 12 characters) are the
// input; with none, the answers to " ENTER AREA CODE ==> " and, when that
// answer is shorter than 6 characters, " ENTER EXTENSION ==> ".  Everything
// but the digits 0 to 9 is skipped.  With fewer than six digits it writes
// " 6 DIGITS OF INPUT DATA REQUIRED ==>", the input and "<==", and ends the
// run with status 0: it returns only with a whole key.
void readPhoneKey(PhoneKey& key);

}  // namespace telgeo
