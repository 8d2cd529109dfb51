#include "tools/placing/placer.h"

#include "lookup/data_format.h"
#include "tools/placing/index_records.h"
#include "tools/placing/failure.h"

namespace telgeo::tools {

Placer Placer::load(const std::string& directory) {
  const PairReport report = verifyPairIn(directory);
  if (!report.findings.empty()) {
    std::string findings;
    for (const Finding& finding : report.findings) findings += finding.message + '\n';
    fail(findings + directory + ": the pair is damaged (" +
         std::to_string(report.findings.size()) +
         (report.findings.size() == 1 ? " finding" : " findings") + "); nothing placed");
  }
  return Placer(report);
}

Placer::Placer(const PairReport& sound)
    : locationOfKey_(powerOfTen(format::kKeyDigits), kNotFiled) {
  // Keys share entries; each entry becomes one location number.  The data
  // file holds at most 512 blocks of 127 entries, so the numbers fit 16 bits
  // with kNotFiled to spare.
  std::vector<std::uint16_t> locationOfEntry(kEntrySlots, kNotFiled);
  for (const SoundKey& key : sound.soundKeys) {
    std::uint16_t& location = locationOfEntry[entrySlot(key.address)];
    if (location == kNotFiled) {
      location = static_cast<std::uint16_t>(locations_.size());
      locations_.push_back(key.text);
    }
    locationOfKey_[key.key] = location;
  }
}

}  // namespace telgeo::tools
