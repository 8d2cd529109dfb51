// lookup_every_key: tel-geo's own answer for every key whose area code and
// exchange begin with 2 to 9, from the pair in the current directory, in one
// process.  For each key, 200200 to 999999 in order, it writes the six digits
// and then exactly what `tel-geo KEY` writes for them, through the same
// console, walk and display; a test holds another program's answers against
// these without starting 640,000 lookups.
#include <cstdint>

#include "format/data_format.h"
#include "lookup/index_search.h"
#include "lookup/key_entry.h"
#include "runtime/console.h"
#include "runtime/record_file.h"
#include "runtime/run_error.h"
#include "runtime/short_string.h"

namespace {

using namespace telgeo;

// A segment of its own, so a run-time error here is not taken for the
// lookup's.
constexpr std::uint16_t kEveryKeySegment = 0x00F0;
constexpr CheckSite kOpenDataSite{kEveryKeySegment, 0x0010};
constexpr CheckSite kOpenIndexSite{kEveryKeySegment, 0x0020};
constexpr CheckSite kCloseIndexSite{kEveryKeySegment, 0x0030};
constexpr CheckSite kCloseDataSite{kEveryKeySegment, 0x0040};

// The lookup's colours, so that a terminal would show the same; off one the
// console shows none.
constexpr int kBlue = 1;
constexpr int kBrightWhite = 15;

// The first and last three-digit area code or exchange of the plan.
constexpr int kFirstOfPlan = 200;
constexpr int kLastOfPlan = 999;

// The key's digits packed as the lookup's key entry packs them.
PhoneKey packedKey(const int (&digits)[format::kKeyDigits]) {
  PhoneKey key;
  for (int pair = 0; pair < format::kKeySize; ++pair) {
    appendChar(key, format::packDigitPair(digits[2 * pair], digits[2 * pair + 1]));
  }
  return key;
}

}  // namespace

int main() {
  openConsole();
  setTextBackground(kBlue);
  setTextColour(kBrightWhite);

  // Opened as the lookup's driver opens them: data file first.
  RecordFile dataFile;
  RecordFile indexFile;
  openRecordFile(dataFile, format::kDataFileName, format::kBlockSize, kOpenDataSite);
  openRecordFile(indexFile, format::kIndexFileName, format::kIndexRecordSize, kOpenIndexSite);
  for (int areaCode = kFirstOfPlan; areaCode <= kLastOfPlan; ++areaCode) {
    for (int exchange = kFirstOfPlan; exchange <= kLastOfPlan; ++exchange) {
      const int digits[format::kKeyDigits] = {areaCode / 100,
                                              areaCode / 10 % 10,
                                              areaCode % 10,
                                              exchange / 100,
                                              exchange / 10 % 10,
                                              exchange % 10};
      char text[format::kKeyDigits + 1] = {};
      for (int i = 0; i < format::kKeyDigits; ++i) text[i] = static_cast<char>('0' + digits[i]);
      writeText(text);
      searchIndex(packedKey(digits), indexFile, dataFile);
    }
  }
  closeRecordFile(indexFile, kCloseIndexSite);
  closeRecordFile(dataFile, kCloseDataSite);
  endProgram(0);
}
