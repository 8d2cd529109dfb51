/*
 * Reads the pair in a directory back out as the CSV place table. runDump has verifyPairIn check
 * the pair and reports each finding. It then writes the header and one row per sound key, building
 * each entry's row ending only once, and writes to standard output in chunks. Any finding makes
 * the exit status a failure, but the sound keys are still listed.
 */
#include "tools/tel-geo-dump/dump.h"

#include <unistd.h>

#include "tools/answers/text_output.h"
#include "tools/placing/file_descriptor.h"
#include "tools/placing/index_records.h"
#include "tools/placing/pair_verifier.h"
#include "tools/program/report.h"

namespace telgeo::placing {
namespace {

// 1 << 20 is 1048576 bytes: output is written out once the buffer reaches this, so it never grows
// much past one chunk plus one row.
constexpr std::size_t kOutputChunk = 1 << 20;
constexpr std::string_view kStandardOutput = "standard output";

// What follows the key in its row: ",place,code" and the line end.
std::string rowEnding(const Location& location) {
  std::string ending;
  appendCsvPlaceAndCode(ending, location);
  ending += '\n';
  return ending;
}

}  // namespace

int runDump(const DumpOptions& options) {
  const PairReport pair = verifyPairIn(options.directory);
  for (const Finding& finding : pair.findings) report(finding.message);

  // Many keys share an entry, so each entry's row ending is made once.
  std::vector<std::string> endings(kEntrySlots);
  std::string out(kTableHeader);
  out += '\n';
  for (const SoundKey& sound : pair.soundKeys) {
    // An empty ending means that slot has not been made yet; a made ending always ends in '\n', so
    // it is never empty.
    std::string& ending = endings[entrySlot(sound.address)];
    if (ending.empty()) ending = rowEnding(sound.text);
    out += keyDigits(sound.key);
    out += ending;
    if (out.size() >= kOutputChunk) {
      writeWhole(STDOUT_FILENO, out, kStandardOutput);
      out.clear();
    }
  }
  // Writes whatever is left, which is at least the header line when there are no sound keys.
  writeWhole(STDOUT_FILENO, out, kStandardOutput);

  // With findings, the rows already written cover only the sound keys, and the summary says how
  // many of the records they are.
  if (pair.findings.empty()) return kExitSuccess;
  report(std::to_string(pair.findings.size()) +
         (pair.findings.size() == 1 ? " finding; " : " findings; ") +
         std::to_string(pair.soundKeys.size()) + " of " + std::to_string(pair.records) +
         " index records are sound and listed");
  return kExitFailure;
}

}  // namespace telgeo::placing
