#include "lookup/index_search.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "lookup/data_format.h"
#include "lookup/decoder.h"
#include "lookup/display.h"
#include "runtime/console.h"

namespace telgeo {
namespace {

constexpr std::uint16_t kIndexSearchSegment = 0x0012;
constexpr CheckSite kCountSite{kIndexSearchSegment, 0x0010};
constexpr CheckSite kRecordReadSite{kIndexSearchSegment, 0x0020};

using IndexRecord = std::array<std::uint8_t, format::kIndexRecordSize>;

// Compares `key` with the record's bytes 0 to 3 taken as a length-prefixed
// string.  Only the common length (at most the key's 3 bytes) is read, so a
// damaged length byte changes the order, never what is read.
int compareWithRecordKey(const PhoneKey& key, const IndexRecord& record) {
  const int storedLength = record[format::kKeyLengthOffset];
  const int common = std::min<int>(key.length, storedLength);
  const auto keyBytes = textOf(key).first(static_cast<std::size_t>(common));
  const auto recordBytes = std::span<const std::uint8_t>(record).subspan(
      format::kKeyOffset, static_cast<std::size_t>(common));
  const int order = compareBytes(keyBytes, recordBytes);
  if (order != 0) return order;
  return key.length == storedLength ? 0 : (key.length < storedLength ? -1 : 1);
}

}  // namespace

void searchIndex(PhoneKey key, RecordFile& indexFile, RecordFile& dataFile) {
  const std::int32_t recordCount = telgeo::recordCount(indexFile, kCountSite);
  std::int32_t n = 0;
  bool found = false;
  bool done = false;
  IndexRecord record;
  while (!done) {
    seekRecord(indexFile, n);
    readRecord(indexFile, record, kRecordReadSite);
    const int order = compareWithRecordKey(key, record);
    if (order == 0) {
      found = true;
      done = true;
    } else {
      // Worked out in 64 bits: a child past the record count ends the walk,
      // whatever the count, so the number never has to fit 32 bits.
      const std::int64_t child = 2 * static_cast<std::int64_t>(n) + (order < 0 ? 1 : 2);
      if (child >= recordCount) {
        done = true;
      } else {
        n = static_cast<std::int32_t>(child);
      }
    }
  }

  if (!found) {
    writeLineEnd();
    writeText(" Not Found in Index File ");
    writeLineEnd();
    return;
  }
  const format::EntryAddress address = format::decodeEntryAddress(
      record[format::kBlockByteOffset], record[format::kEntryByteOffset]);
  showLocation(decodeEntry(dataFile, address.block, address.entry));
}

}  // namespace telgeo
